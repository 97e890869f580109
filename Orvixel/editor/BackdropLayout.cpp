/*
 * Lays out the canvas around a capture and derives the backdrop's edge colour, trimmed area and
 * blurred fill from the capture's pixels. backdropCanvasRect asks trimmedRect for the content when
 * auto balance is on; that caches autoBalanceRect, which compares pixels with edgeColor's average.
 * The cached functions round the rectangle first and use it for both key and work. Their keys hold
 * the rectangle but not the image, so stored results hold for one image only.
 */
#include "Orvixel/editor/BackdropLayout.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/ImageFilters.h"
#include "platform/defaults/Defaults.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvixel {
namespace {

// The region as premultiplied RGBA bytes; null when it lies outside the image.
QImage cutOut(const QImage& image, const QRectF& rect) {
  // Clipping first matters because QImage::copy fills the area outside the image with blank
  // pixels, which would skew the averages. The fixed format lets callers read red, green and blue
  // as bytes 0 to 2.
  const QRect r = integralRect(rect).toRect().intersected(image.rect());
  if (r.isEmpty()) return {};
  return image.copy(r).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

QRectF grown(const QRectF& r, double by) {
  return r.adjusted(-by, -by, by, by);
}

}  // namespace

// A backdrop takes precedence over the expand setting; without either, canvas and image are both
// the source. A 400 × 300 source at scale 1 with padding 64 and no inset gets a 528 × 428 canvas.
CanvasLayout backdropCanvasRect(const EditorDocument& document, const QImage& base,
                                EffectCache& effects, bool framing) {
  const double s = document.scale;
  const QRectF source = document.sourceRect();
  if (framing && document.backdrop) {
    const Backdrop& b = *document.backdrop;
    const QRectF content = b.autoBalance ? trimmedRect(base, source, effects) : source;
    const QRectF image = grown(content, b.inset * s);
    QRectF canvas = grown(image, b.padding * s);
    if (b.ratio > 0 && canvas.height() > 0) {
      const double w = canvas.width(), h = canvas.height();
      // One side grows and neither shrinks: 400 × 300 becomes 600 × 300 for ratio 2 and 400 × 400
      // for ratio 1.
      const QSizeF size = b.ratio > w / h ? QSizeF(b.ratio * h, h) : QSizeF(w, w / b.ratio);
      // Alignment 4 gives column 1 and row 1, so half of the added space goes on each side; column
      // 0 puts it all on the right and column 2 all on the left.
      const int column = b.alignment % 3, row = b.alignment / 3;
      canvas = QRectF(canvas.x() - (size.width() - w) * column * 0.5,
                      canvas.y() - (size.height() - h) * row * 0.5, size.width(), size.height());
    }
    return {integralRect(canvas), image};
  }
  if (framing && defaults().boolValue(QLatin1String(key::annExpand))) {
    // Starting from the source means annotations can only enlarge the canvas. The margin is 8
    // points for a stroke width of 3 and 12 for a width of 6, times the scale.
    QRectF united = source;
    for (const Annotation& a : document.annotations)
      united |= grown(annotationBounds(a, s), std::max(8.0, 2 * a.style.strokeWidth) * s);
    return {integralRect(united), source};
  }
  return {source, source};
}

std::optional<EdgeColor> edgeColor(const QImage& image, const QRectF& rect) {
  const QImage cut = cutOut(image, rect);
  if (cut.isNull()) return std::nullopt;
  const int w = cut.width(), h = cut.height();
  long sum[3] = {0, 0, 0};
  auto add = [&](int x, int y) {
    const uchar* p = cut.constScanLine(y) + 4 * x;
    for (int c = 0; c < 3; ++c) sum[c] += p[c];
  };
  for (int x = 0; x < w; ++x) add(x, 0), add(x, h - 1);
  for (int y = 0; y < h; ++y) add(0, y), add(w - 1, y);
  // Corners are read by both loops, and this count includes them twice as well: a 4 × 3 cut takes
  // 8 + 6 = 14 samples.
  const long n = 2L * w + 2L * h;
  EdgeColor edge{{}, int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
  edge.color = QColor(edge.red, edge.green, edge.blue);
  return edge;
}

QRectF autoBalanceRect(const QImage& image, const QRectF& rect) {
  const QImage cut = cutOut(image, rect);
  const auto edge = edgeColor(image, rect);
  if (cut.isNull() || !edge) return rect;
  const int ref[3] = {edge->red, edge->green, edge->blue};
  auto matches = [&](int x, int y) {
    const uchar* p = cut.constScanLine(y) + 4 * x;
    // Each colour channel may differ by up to 12: a reference of 200 accepts 188 to 212. Alpha is
    // not compared.
    for (int c = 0; c < 3; ++c)
      if (std::abs(p[c] - ref[c]) > 12) return false;
    return true;
  };
  auto rowMatches = [&](int y) {
    for (int x = 0; x < cut.width(); ++x)
      if (!matches(x, y)) return false;
    return true;
  };
  // The loops stop while one row is left, so a cut of a single colour ends with top equal to
  // bottom and fails the size test below.
  int top = 0, bottom = cut.height() - 1;
  while (top < bottom && rowMatches(top)) ++top;
  while (bottom > top && rowMatches(bottom)) --bottom;
  // Only the rows kept above are checked, so columns are judged without the trimmed bands.
  auto columnMatches = [&](int x) {
    for (int y = top; y <= bottom; ++y)
      if (!matches(x, y)) return false;
    return true;
  };
  int left = 0, right = cut.width() - 1;
  while (left < right && columnMatches(left)) ++left;
  while (right > left && columnMatches(right)) --right;
  // left and top count from the cut's corner, so this repeats cutOut's rounding and clipping to
  // get back to image coordinates.
  const QPoint origin = integralRect(rect).toRect().intersected(image.rect()).topLeft();
  // At least 6 pixels must remain each way, as right - left is one less than the width; otherwise
  // the rectangle comes back untrimmed.
  if (right - left > 4 && bottom - top > 4)
    return {double(origin.x() + left), double(origin.y() + top), double(right - left + 1),
            double(bottom - top + 1)};
  return rect;
}

QRectF trimmedRect(const QImage& image, const QRectF& rect, EffectCache& effects) {
  const QRectF whole = integralRect(rect);
  const QString key = QStringLiteral("trim|") + rectKey(whole);
  if (auto stored = effects.misc(key)) return stored->toRectF();
  const QRectF trimmed = autoBalanceRect(image, whole);
  effects.storeMisc(key, trimmed);
  return trimmed;
}

QColor cachedEdgeColor(const QImage& image, const QRectF& rect, EffectCache& effects) {
  const QRectF whole = integralRect(rect);
  const QString key = QStringLiteral("edge|") + rectKey(whole);
  if (auto stored = effects.misc(key)) return stored->value<QColor>();
  const auto edge = edgeColor(image, whole);
  // White stands in when the rectangle lies outside the image, and it is cached like a real
  // result.
  const QColor color = edge ? edge->color : QColor(Qt::white);
  effects.storeMisc(key, color);
  return color;
}

std::optional<QImage> blurredFillImage(const QImage& image, int style, const QRectF& rect,
                                       EffectCache& effects) {
  const QRectF whole = integralRect(rect);
  const QString key = QStringLiteral("bg|%1|%2").arg(rectKey(whole)).arg(style);
  if (auto stored = effects.misc(key)) return stored->value<QImage>();
  const QImage cut = cutOut(image, whole);
  if (cut.isNull()) return std::nullopt;
  // Shrinks the longer side to 600 and never enlarges: 3000 × 2000 gives 0.2 and a 600 × 400 copy.
  // The blur below works on that copy.
  const double k = std::min(600.0 / std::max(cut.width(), cut.height()), 1.0);
  const QSize small(std::max(1, int(std::lround(cut.width() * k))),
                    std::max(1, int(std::lround(cut.height() * k))));
  const QImage scaled = cut.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  auto blurred = blurredPart(scaled, scaled.rect(), 30);
  if (!blurred) return std::nullopt;
  QImage fill = *blurred;
  if (style != 0) fill = colorControls(fill, style == 1 ? -0.3 : 0.25, 1.2);
  effects.storeMisc(key, fill);
  return fill;
}

void drawImageFilling(const QImage& image, QPainter& painter, const QRectF& rect) {
  // Must come first, as a null image has zero width and height and both are divisors below.
  if (image.isNull()) return;
  // The larger factor covers the whole rectangle and lets the other side overhang: a 200 × 100
  // image in a 100 × 100 rectangle stays 200 × 100 and sticks out by 50 left and right. No clip is
  // set here, so the caller has to set one to hide the overhang.
  const double k = std::max(rect.width() / image.width(), rect.height() / image.height());
  const QSizeF size(image.width() * k, image.height() * k);
  const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  painter.restore();
}

}  // namespace orvixel
