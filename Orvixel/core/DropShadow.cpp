#include "Orvixel/core/DropShadow.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvixel {
namespace {

// The mean of a full window for every sum a window of 8-bit values can reach; looking it up is
// much cheaper than dividing once per pixel.
std::vector<uchar> meansOf(int window) {
  std::vector<uchar> means(size_t(255) * window + 1);
  for (size_t sum = 0; sum < means.size(); ++sum) means[sum] = uchar(sum / window);
  return means;
}

// One pass of a running-sum box blur of `radius` along a row of `count` values; edges count as 0.
void boxBlurRow(uchar* row, int count, int radius, const std::vector<uchar>& means,
                std::vector<uchar>& scratch) {
  scratch.assign(row, row + count);
  int sum = 0;
  for (int i = 0; i <= radius && i < count; ++i) sum += scratch[i];
  for (int i = 0; i < count; ++i) {
    row[i] = means[sum];
    const int out = i - radius, in = i + radius + 1;
    if (out >= 0) sum -= scratch[out];
    if (in < count) sum += scratch[in];
  }
}

// The same pass down every column at once, walking the rows in memory order: one running sum per
// column, read from a copy of the plane.
void boxBlurColumns(uchar* bits, int width, int height, int bytesPerLine, int radius,
                    const std::vector<uchar>& means, std::vector<uchar>& plane,
                    std::vector<int>& sums) {
  plane.assign(bits, bits + size_t(height) * bytesPerLine);
  const uchar* source = plane.data();
  sums.assign(width, 0);
  for (int i = 0; i <= radius && i < height; ++i) {
    const uchar* line = source + size_t(i) * bytesPerLine;
    for (int x = 0; x < width; ++x) sums[x] += line[x];
  }
  for (int y = 0; y < height; ++y) {
    uchar* target = bits + size_t(y) * bytesPerLine;
    for (int x = 0; x < width; ++x) target[x] = means[sums[x]];
    const int out = y - radius, in = y + radius + 1;
    if (out >= 0) {
      const uchar* line = source + size_t(out) * bytesPerLine;
      for (int x = 0; x < width; ++x) sums[x] -= line[x];
    }
    if (in < height) {
      const uchar* line = source + size_t(in) * bytesPerLine;
      for (int x = 0; x < width; ++x) sums[x] += line[x];
    }
  }
}

// Three box passes per direction approximate a Gaussian whose blur radius is `blur`.
void blurAlpha(QImage& alpha, double blur) {
  const double sigma = blur / 2;
  const double width = std::sqrt(12 * sigma * sigma / 3 + 1);
  const int radius = std::max(1, int(std::lround((width - 1) / 2)));
  const std::vector<uchar> means = meansOf(2 * radius + 1);
  std::vector<uchar> scratch, plane;
  std::vector<int> sums;
  const int w = alpha.width(), h = alpha.height(), bpl = int(alpha.bytesPerLine());
  uchar* bits = alpha.bits();
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) boxBlurRow(bits + size_t(y) * bpl, w, radius, means, scratch);
    boxBlurColumns(bits, w, h, bpl, radius, means, plane, sums);
  }
}

}  // namespace

QImage addDropShadow(const QImage& image, double scale) {
  if (image.isNull() || !(scale > 0)) return image;
  const double blur = 40 * scale;
  const int margin = int(1.5 * blur);
  const QSize canvas(image.width() + 2 * margin, image.height() + 2 * margin);

  QImage result(canvas, QImage::Format_ARGB32_Premultiplied);
  if (result.isNull()) return image;
  result.fill(Qt::transparent);
  result.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace::SRgb);
  result.setDotsPerMeterX(image.dotsPerMeterX());
  result.setDotsPerMeterY(image.dotsPerMeterY());

  // The shadow: the image's coverage, blurred, black at half strength, offset downwards.
  QImage shadow(canvas, QImage::Format_Alpha8);
  if (shadow.isNull()) return image;
  shadow.fill(0);
  {
    QPainter p(&shadow);
    p.drawImage(QPointF(margin, margin + 20 * scale),
                image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  blurAlpha(shadow, blur);

  QPainter painter(&result);
  QImage tinted(canvas, QImage::Format_ARGB32_Premultiplied);
  tinted.fill(QColor(0, 0, 0, 128));
  {
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, shadow);
  }
  painter.drawImage(0, 0, tinted);
  painter.drawImage(QPoint(margin, margin), image);
  return result;
}

}  // namespace orvixel
