#include "Orvixel/core/Thumbnail.h"

#include "platform/imageio/ExactCodec.h"

#include <QImageReader>
#include <QSaveFile>

#include <cmath>

namespace orvixel {

namespace {
constexpr int kThumbnailDpi = 72;
constexpr int kThumbnailQuality = 90;

int dotsPerMeter(int dpi) {
  return int(std::lround(dpi / 0.0254));
}

// The size the longer side is limited to, rounded as the reader rounds a scaled decode.
QSize reducedSize(QSize size, int maxPixelSize) {
  const int longer = std::max(size.width(), size.height());
  if (longer <= maxPixelSize) return size;
  const double factor = double(maxPixelSize) / longer;
  return {std::max(1, int(std::lround(size.width() * factor))),
          std::max(1, int(std::lround(size.height() * factor)))};
}

bool saveJpeg(QImage thumbnail, const QString& destinationPath) {
  thumbnail.setDotsPerMeterX(dotsPerMeter(kThumbnailDpi));
  thumbnail.setDotsPerMeterY(dotsPerMeter(kThumbnailDpi));

  QSaveFile file(destinationPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!writeJpeg(file, thumbnail, kThumbnailQuality)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
}  // namespace

QImage makeThumbnail(const QString& filePath, int maxPixelSize) {
  if (maxPixelSize <= 0) return {};
  QImageReader reader(filePath);
  pinImageFormat(reader);
  reader.setAutoTransform(true);
  // The stored size, before the orientation is applied: the longer side is the same either way.
  const QSize stored = reader.size();
  if (stored.isValid() && reducedSize(stored, maxPixelSize) != stored)
    reader.setScaledSize(reducedSize(stored, maxPixelSize));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Formats that report no size up front are reduced after decoding.
  if (std::max(image.width(), image.height()) > maxPixelSize)
    image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

bool tryWriteThumbnail(const QString& sourcePath, const QString& destinationPath,
                       int maxPixelSize) {
  const QImage thumbnail = makeThumbnail(sourcePath, maxPixelSize);
  return !thumbnail.isNull() && saveJpeg(thumbnail, destinationPath);
}

void writeThumbnail(const QString& sourcePath, const QString& destinationPath, int maxPixelSize) {
  tryWriteThumbnail(sourcePath, destinationPath, maxPixelSize);
}

QImage makeThumbnailFromImage(const QImage& image, int maxPixelSize) {
  if (maxPixelSize <= 0 || image.isNull()) return {};
  // Taken to the format a PNG decode gives (straight alpha) and scaled as the reader scales a
  // decode, so the pixels are those of the thumbnail of the stored file.
  const QImage decoded =
      image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const QSize reduced = reducedSize(image.size(), maxPixelSize);
  if (reduced == image.size()) return decoded;
  return decoded.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool tryWriteThumbnail(const QImage& image, const QString& destinationPath, int maxPixelSize) {
  const QImage thumbnail = makeThumbnailFromImage(image, maxPixelSize);
  return !thumbnail.isNull() && saveJpeg(thumbnail, destinationPath);
}

void writeThumbnail(const QImage& image, const QString& destinationPath, int maxPixelSize) {
  tryWriteThumbnail(image, destinationPath, maxPixelSize);
}

}  // namespace orvixel
