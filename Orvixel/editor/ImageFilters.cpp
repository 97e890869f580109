/*
 * Wraps the shared blur and scaler so that a null result becomes an empty optional, and adjusts
 * colour pixel by pixel. Each function works on its own copy and keeps no state.
 */
#include "Orvixel/editor/ImageFilters.h"

#include "Orvixel/core/BlurredThumbnail.h"
#include "platform/imageio/LanczosScaler.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvixel {
namespace {

int clampByte(double v) {
  return std::clamp(int(std::lround(v)), 0, 255);
}

}  // namespace

std::optional<QImage> blurredPart(const QImage& image, const QRect& rect, double sigma) {
  const QRect part = rect.intersected(image.rect());
  if (part.isEmpty()) return std::nullopt;
  // With sigma 2 the margin is 6 pixels, beyond which a Gaussian adds next to nothing.
  const int margin = int(std::ceil(3 * sigma));
  const QRect around = part.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
  const QImage blurred = gaussianBlurClamped(image.copy(around), sigma);
  if (blurred.isNull()) return std::nullopt;
  // The blurred piece has its own origin, and near an image edge the margin was cut off, so the
  // offset comes from the actual top-left corner.
  return blurred.copy(part.translated(-around.topLeft()));
}

QImage colorControls(const QImage& image, double brightness, double saturation) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = row[x];
      const double r = qRed(p) + brightness * 255, g = qGreen(p) + brightness * 255,
                   b = qBlue(p) + brightness * 255;
      // Saturation 0 leaves the luma as grey and 1 keeps the colour. Values may leave the byte
      // range here, as clamping waits until the result is written.
      const double luma = 0.2125 * r + 0.7154 * g + 0.0721 * b;
      row[x] = qRgba(clampByte(luma + (r - luma) * saturation),
                     clampByte(luma + (g - luma) * saturation),
                     clampByte(luma + (b - luma) * saturation), qAlpha(p));
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> lanczosScaled(const QImage& image, const QSize& size) {
  QImage out = lanczosScale(image, size);
  if (out.isNull()) return std::nullopt;
  return out;
}

}  // namespace orvixel
