#include "Orvixel/core/BlurredThumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvixel {
namespace {

// The blur leaves no detail finer than its sigma (29 pixels on a 640-pixel picture), so the copy
// keeps a quarter of the picture's pixel density: a sixteenth of the bytes, and the same look once
// drawn over the picture at the picture's size. Small pictures keep at least this many pixels on
// their longer side.
constexpr int kBlurredDensityDivisor = 4;
constexpr int kMinBlurredSide = 16;

// Widths of three box filters whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const int upper = lower + 2;
  const double mIdeal =
      (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
  const int m = int(std::lround(mIdeal));
  std::array<int, 3> widths{};
  for (int i = 0; i < n; ++i) widths[i] = i < m ? lower : upper;
  return widths;
}

// One box pass along a line of `count` pixels spaced `stride` apart, reading clamped beyond ends.
void boxLine(const quint32* src, quint32* dst, int count, int stride, int radius) {
  const int width = 2 * radius + 1;
  std::array<qint64, 4> sum{};
  auto add = [&](quint32 p, int sign) {
    sum[0] += sign * qint64(p & 0xff);
    sum[1] += sign * qint64((p >> 8) & 0xff);
    sum[2] += sign * qint64((p >> 16) & 0xff);
    sum[3] += sign * qint64((p >> 24) & 0xff);
  };
  auto at = [&](int i) { return src[std::clamp(i, 0, count - 1) * stride]; };
  for (int i = -radius; i <= radius; ++i) add(at(i), 1);
  for (int i = 0; i < count; ++i) {
    const quint32 b = quint32((sum[0] + width / 2) / width);
    const quint32 g = quint32((sum[1] + width / 2) / width);
    const quint32 r = quint32((sum[2] + width / 2) / width);
    const quint32 a = quint32((sum[3] + width / 2) / width);
    dst[i] = b | (g << 8) | (r << 16) | (a << 24);
    add(at(i + radius + 1), 1);
    add(at(i - radius), -1);
  }
}

void boxPass(QImage& image, std::vector<quint32>& scratch, int radius, bool horizontal) {
  const int w = image.width(), h = image.height();
  auto* bits = reinterpret_cast<quint32*>(image.bits());
  const int stride = image.bytesPerLine() / 4;
  const int lines = horizontal ? h : w;
  const int count = horizontal ? w : h;
  scratch.resize(count);
  for (int line = 0; line < lines; ++line) {
    quint32* start = horizontal ? bits + line * stride : bits + line;
    const int step = horizontal ? 1 : stride;
    boxLine(start, scratch.data(), count, step, radius);
    for (int i = 0; i < count; ++i) start[i * step] = scratch[i];
  }
}

}  // namespace

QImage gaussianBlurClamped(const QImage& image, double sigma) {
  if (image.isNull()) return {};
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (sigma <= 0) return out;
  std::vector<quint32> scratch;
  for (int width : boxWidths(sigma)) {
    const int radius = (width - 1) / 2;
    if (radius <= 0) continue;
    boxPass(out, scratch, radius, true);
    boxPass(out, scratch, radius, false);
  }
  return out;
}

QImage makeBlurredThumbnail(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  const int longer = std::max(image.width(), image.height());
  const double sigma = longer / 22.0;
  const double density =
      std::min(1.0, std::max(1.0 / kBlurredDensityDivisor, double(kMinBlurredSide) / longer));
  const QSize reduced(std::max(1, int(std::lround(image.width() * density))),
                      std::max(1, int(std::lround(image.height() * density))));
  const QImage source = reduced == image.size() ? image
                                                : image.scaled(reduced, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation);
  const double kept = double(reduced.width()) / image.width();
  QImage blurred = gaussianBlurClamped(source, sigma * kept);
  blurred.setDevicePixelRatio(image.devicePixelRatio() * kept);
  return blurred;
}

}  // namespace orvixel
