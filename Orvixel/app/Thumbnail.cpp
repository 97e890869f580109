/*
 * Makes reduced copies of image files and stores them as JPEG. makeThumbnail decodes and shrinks,
 * tryWriteThumbnail saves its result through a temporary file, and writeThumbnail does the same
 * for callers that don't need the outcome.
 */
#include "Orvixel/app/Thumbnail.h"

#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>

namespace orvixel {

namespace {
constexpr int kThumbnailDpi = 72;
constexpr int kThumbnailQuality = 90;

int dotsPerMeter(int dpi) {
  // An inch is 0.0254 m, so 72 dpi gives 2834.6, rounded to 2835.
  return int(std::lround(dpi / 0.0254));
}
}  // namespace

QImage makeThumbnail(const QString& filePath, int maxPixelSize) {
  if (maxPixelSize <= 0) return {};
  QImageReader reader(filePath);
  reader.setAutoTransform(true);
  // The stored size, before the orientation is applied: the longer side is the same either way.
  const QSize stored = reader.size();
  if (stored.isValid()) {
    const int longer = std::max(stored.width(), stored.height());
    // Smaller images keep their size. With a limit of 500, a stored 5000x3 image has factor 0.1
    // and becomes 500x1: the height rounds to 0, and the lower bound of 1 keeps the size usable.
    if (longer > maxPixelSize) {
      const double factor = double(maxPixelSize) / longer;
      reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * factor))),
                                 std::max(1, int(std::lround(stored.height() * factor)))));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Formats that report no size up front are reduced after decoding.
  if (std::max(image.width(), image.height()) > maxPixelSize)
    image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

bool tryWriteThumbnail(const QString& sourcePath, const QString& destinationPath,
                       int maxPixelSize) {
  QImage thumbnail = makeThumbnail(sourcePath, maxPixelSize);
  if (thumbnail.isNull()) return false;
  thumbnail.setDotsPerMeterX(dotsPerMeter(kThumbnailDpi));
  thumbnail.setDotsPerMeterY(dotsPerMeter(kThumbnailDpi));

  // QSaveFile replaces the destination only on commit, so a failed write leaves an earlier
  // thumbnail as it was.
  QSaveFile file(destinationPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QImageWriter writer(&file, "jpeg");
  writer.setQuality(kThumbnailQuality);
  if (!writer.write(thumbnail)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void writeThumbnail(const QString& sourcePath, const QString& destinationPath, int maxPixelSize) {
  tryWriteThumbnail(sourcePath, destinationPath, maxPixelSize);
}

}  // namespace orvixel
