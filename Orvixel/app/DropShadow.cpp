/*
 * Puts an image on a larger transparent canvas above a blurred, half-black copy of its own shape.
 * The shape travels as an 8-bit alpha image that is blurred in place, then used to cut out a dark
 * tint, and the image is painted last. Blur, margin and offset all grow with `scale`.
 */
#include "Orvixel/app/DropShadow.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvixel {
namespace {

// One pass of a running-sum box blur of `radius` over a line of `count` values `stride` apart.
void boxBlurLine(uchar* data, int count, int stride, int radius, std::vector<int>& scratch) {
  // The line is overwritten as the window moves, yet the sum must still subtract the old values
  // behind it, so they are read from this copy.
  scratch.assign(count, 0);
  for (int i = 0; i < count; ++i) scratch[i] = data[i * stride];
  const int window = 2 * radius + 1;
  long sum = 0;
  // Positions outside the line add zero but still count in the divisor, so edges fade. With radius
  // 1, the values 0, 90, 0 become 30, 30, 30.
  for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < count) ? scratch[i] : 0;
  for (int i = 0; i < count; ++i) {
    data[i * stride] = uchar(sum / window);
    const int out = i - radius, in = i + radius + 1;
    if (out >= 0) sum -= scratch[out];
    if (in < count) sum += scratch[in];
  }
}

// Three box passes per direction approximate a Gaussian whose blur radius is `blur`.
void blurAlpha(QImage& alpha, double blur) {
  const double sigma = blur / 2;
  // Variances of successive boxes add up, so each of the three passes supplies a third. A blur of
  // 40 gives sigma 20, width about 40.01 and radius 20.
  const double width = std::sqrt(12 * sigma * sigma / 3 + 1);
  const int radius = std::max(1, int(std::lround((width - 1) / 2)));
  std::vector<int> scratch;
  const int w = alpha.width(), h = alpha.height(), bpl = int(alpha.bytesPerLine());
  uchar* bits = alpha.bits();
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) boxBlurLine(bits + y * bpl, w, 1, radius, scratch);
    // Columns step by bytes per line, not by width, because image rows can be padded.
    for (int x = 0; x < w; ++x) boxBlurLine(bits + x, h, bpl, radius, scratch);
  }
}

}  // namespace

QImage addDropShadow(const QImage& image, double scale) {
  // Written as a negation so that a NaN scale is turned away too.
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
    // The block ends the painter before the blur touches the pixels directly.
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
    // Keeps the tint only in proportion to the shadow's alpha: full coverage leaves 128, none
    // leaves 0.
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, shadow);
  }
  painter.drawImage(0, 0, tinted);
  painter.drawImage(QPoint(margin, margin), image);
  return result;
}

}  // namespace orvixel
