#include "Orvixel/recording/RecordingOptions.h"

#include "Orvixel/capture/CaptureError.h"
#include "platform/geometry/ScreenInfo.h"

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

// Truncation that forgives the last bits of a product that should have been whole:
// 3360 × (1080 / 2100) is 1727.9999999999998 in floating point and must give 1728.
int truncated(double value) {
  return int(std::trunc(value + 1e-9));
}

}  // namespace

QSize recordingVideoSize(QSizeF points, double scale, bool maxResolution1080p) {
  const QSize pixels = pixelSizeOfRect(QRectF(QPointF(), points), scale);
  int width = pixels.width(), height = pixels.height();
  if (maxResolution1080p && width > 0 && height > 0) {
    const double shortSide = std::min(width, height), longSide = std::max(width, height);
    const double factor = std::min({1080.0 / shortSide, 1920.0 / longSide, 1.0});
    width = truncated(width * factor);
    height = truncated(height * factor);
  }
  if (width < 2 || height < 2) throw CaptureError(CaptureError::Kind::displayNotFound);
  return QSize(width & ~1, height & ~1);
}

int64_t recordingBitRate(QSize size, int fps) {
  return int64_t(double(size.width()) * size.height() * std::max(fps, 20) * 0.04);
}

}  // namespace orvixel
