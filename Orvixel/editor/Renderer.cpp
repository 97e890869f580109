/*
 * Paints an editor document through QPainter: the optional backdrop first, then the base image,
 * then the annotations in list order, so later ones cover earlier ones. One Scene per draw carries
 * the document, base image, cache and scale to the helpers. The backdrop step leaves clips on the
 * painter that bound everything drawn after it, so the order of the steps and the save/restore
 * pairs matter. Blurred regions and shadow layers are kept in the EffectCache under string keys,
 * so a key has to name what its pixels depend on. The image renderer sizes a new image to the
 * canvas and runs the same drawing into it.
 */
#include "Orvixel/editor/Renderer.h"

#include "Orvixel/core/BlurredThumbnail.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/EditorJson.h"
#include "Orvixel/editor/ImageFilters.h"
#include "Orvixel/editor/Overload.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "platform/defaults/Defaults.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvixel {
namespace {

// What every annotation of one draw shares.
struct Scene {
  // Borrowed references: a Scene lives on the stack of one drawDocument call and must not be kept
  // beyond it.
  const EditorDocument& doc;
  const QImage& base;
  EffectCache& effects;
  // Multiplies style sizes only; annotation positions are already in image pixels. A strokeWidth
  // of 3 at s = 2 is drawn 6 pixels wide.
  double s;
  bool smooth;
};

// `w` arrives already multiplied by the scale. A filled shape gets no outline, so its stroke width
// has no effect.
void fillOrStroke(QPainter& p, const QPainterPath& path, const Style& style, double w) {
  if (style.filled) {
    p.fillPath(path, style.color.toColor());
    return;
  }
  QPen pen(style.color.toColor(), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.strokePath(path, pen);
}

void drawShape(QPainter& p, const QRectF& rect, const Style& style, double s, bool ellipse) {
  // A rectangle dragged up or to the left has negative sizes; without normalizing, the radius
  // below could turn negative.
  const QRectF r = rect.normalized();
  QPainterPath path;
  if (ellipse) {
    path.addEllipse(r);
  } else {
    // Half of either side is the limit: a 100 × 20 rectangle with cornerRadius 8 at s = 2 asks for
    // 16 and gets 10, which makes its short ends half circles.
    const double radius = std::min({style.cornerRadius * s, r.width() / 2, r.height() / 2});
    path.addRoundedRect(r, radius, radius);
  }
  fillOrStroke(p, path, style, style.strokeWidth * s);
}

void drawText(QPainter& p, const kind::Text& text, const Style& style, double s) {
  if (text.string.isEmpty()) return;
  const TextAttributes attributes = textAttributes(style, s);
  // Measured with the same attributes it is drawn with, so the box and the background around it
  // fit the glyphs.
  const QRectF box(text.origin, measureText(text.string, attributes));
  if (style.textBackground != TextBackground::none) {
    const QRectF back = box.adjusted(-6 * s, -3 * s, 6 * s, 3 * s);
    // A label's rounding follows its height, so a 40-pixel-high one gets a radius of 16; other
    // backgrounds have a fixed small radius.
    const double radius =
        style.textBackground == TextBackground::label ? back.height() / 2.5 : 2 * s;
    QPainterPath path;
    path.addRoundedRect(back, radius, radius);
    p.fillPath(path, style.color.toColor());
  }
  p.setFont(attributes.font);
  p.setPen(attributes.color);
  p.drawText(box, textFlags(), text.string);
}

void drawCounter(QPainter& p, const Annotation& a, const kind::Counter& counter, const Scene& sc) {
  const double s = sc.s;
  const QRectF circle = counterCircle(counter.center, a.style, s);
  p.setPen(Qt::NoPen);
  p.setBrush(a.style.color.toColor());
  p.drawEllipse(circle);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 2 * s));
  // The ring's centre line is inset by half its width, so its outer edge meets the edge of the
  // disc. At s = 2 the pen is 4 wide and covers the outermost 4 pixels.
  p.drawEllipse(circle.adjusted(s, s, -s, -s));

  // The number is looked up in the document by id; an annotation without one shows 0.
  const QString label = QString::number(counterNumber(sc.doc, a.id).value_or(0));
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // QFont accepts only pixel sizes above zero, so tiny sizes are raised to 1.
  font.setPixelSize(std::max(1, int(std::lround(a.style.fontSize * s))));
  font.setWeight(QFont::Bold);
  const QSizeF size = measureText(label, {font, {}});
  p.setFont(font);
  p.setPen(contrastColor(a.style.color).toColor());
  p.drawText(QRectF(counter.center - QPointF(size.width() / 2, size.height() / 2), size),
             textFlags(), label);
}

void drawBlur(QPainter& p, const Annotation& a, const QRectF& rect, const Scene& sc) {
  // Only pixels of the base image can be filtered, so the part of the rectangle outside it is
  // dropped.
  const QRectF r = rect.normalized().intersected(QRectF(QPointF(0, 0), sc.doc.pixelSize));
  if (r.isEmpty()) return;
  const QRect whole = integralRect(r).toRect();
  // The id belongs in the key because the pixelation pattern is seeded from it. Neither the base
  // image nor the scale is in the key, so an entry holds only as long as both stay the same.
  const QString key = a.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|') +
                      rectKey(whole) + QLatin1Char('|') + QLatin1String(caseName(a.style.blurMode));
  std::optional<QImage> image = sc.effects.effect(key);
  if (!image) {
    image = a.style.blurMode == BlurMode::smooth ? blurRegion(sc.base, whole, sc.s)
                                                 : pixelateRegion(sc.base, a.id, whole, sc.s);
    // A failed filter is not stored, so the next draw tries again.
    if (image) sc.effects.storeEffect(key, *image);
  }
  if (!image) return;
  // Pixelated blocks stay hard; a smooth blur is scaled smoothly.
  p.setRenderHint(QPainter::SmoothPixmapTransform, a.style.blurMode == BlurMode::smooth);
  // A pixelated result holds one pixel per block; this call enlarges it to the size of the region.
  p.drawImage(r, *image);
}

void drawLine(QPainter& p, const QPointF& a, const QPointF& b, const Style& style, double s,
              bool head) {
  const double w = style.strokeWidth * s;
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  QPainterPath shaft, tip;
  // Shorter lines draw nothing, which also keeps the division by `length` away from zero.
  if (length > 0.5) {
    const QPointF u = d / length;
    // Head length. With w = 4 and s = 1 it is 18; the shaft then stops 14.4 before the end point
    // and runs 3.6 into the head, so no gap shows between them. On a short arrow the head takes at
    // most the whole length.
    const double h = head ? std::min(length, 3 * w + 6 * s) : 0;
    const QPointF end = head ? b - u * 0.8 * h : b;
    QPainterPath segment(a);
    segment.lineTo(end);
    // The stroke becomes an outline, so that the rim can be traced around it as it is around the
    // tip.
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    shaft = stroker.createStroke(segment);
    if (head) {
      // Middle of the head's base. The two corners lie h / 2 to either side of it, along the
      // perpendicular of the direction `u`.
      const QPointF m = b - u * h;
      tip.moveTo(b);
      tip.lineTo(m.x() - u.y() * h / 2, m.y() + u.x() * h / 2);
      tip.lineTo(m.x() + u.y() * h / 2, m.y() - u.x() * h / 2);
      tip.closeSubpath();
    }
  }
  // The pen is centred on the outline and the fill later covers its inner half, so a rim of width
  // `s` remains visible.
  const QPen rim(QColor::fromRgbF(1, 1, 1, 0.9f), 2 * s, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  // Both rims go down before either fill; otherwise the rim of the tip would cut a pale line
  // across the shaft.
  for (QPainterPath* path : {&shaft, &tip}) {
    if (path->isEmpty()) continue;
    path->setFillRule(Qt::WindingFill);
    p.strokePath(*path, rim);
  }
  for (QPainterPath* path : {&shaft, &tip})
    if (!path->isEmpty()) p.fillPath(*path, style.color.toColor());
}

// Changes the painter's pen, brush, hints and composition mode without putting them back, so
// callers save and restore around it or pass a painter of their own. The visit needs a lambda for
// each kind: a new kind does not compile until it has one.
void drawKind(QPainter& p, const Annotation& a, const Scene& sc) {
  const double s = sc.s, w = a.style.strokeWidth * s;
  std::visit(Overload{
                 [&](const kind::Arrow& k) { drawLine(p, k.from, k.to, a.style, s, true); },
                 [&](const kind::Line& k) { drawLine(p, k.from, k.to, a.style, s, false); },
                 [&](const kind::Rect& k) { drawShape(p, k.rect, a.style, s, false); },
                 [&](const kind::Ellipse& k) { drawShape(p, k.rect, a.style, s, true); },
                 [&](const kind::Text& k) { drawText(p, k, a.style, s); },
                 [&](const kind::Blur& k) { drawBlur(p, a, k.rect, sc); },
                 [&](const kind::Highlight& k) {
                   // Multiplying tints light pixels and leaves black ones black, so text under the
                   // highlight stays legible.
                   p.setCompositionMode(QPainter::CompositionMode_Multiply);
                   p.fillRect(k.rect.normalized(), a.style.color.toColor());
                 },
                 [&](const kind::Counter& k) { drawCounter(p, a, k, sc); },
                 [&](const kind::Image& k) {
                   const auto image = attachmentImage(k.file, sc.effects);
                   if (!image) return;
                   p.setRenderHint(QPainter::SmoothPixmapTransform);
                   p.drawImage(k.rect.normalized(), *image);
                 },
                 [&](const kind::Pencil& k) {
                   if (k.points.size() == 1) {
                     // The round cap of a stroke of no length: a dot as wide as the line.
                     p.setPen(Qt::NoPen);
                     p.setBrush(a.style.color.toColor());
                     p.drawEllipse(k.points[0], w / 2, w / 2);
                     return;
                   }
                   p.strokePath(smoothPath(k.points, sc.smooth),
                                QPen(a.style.color.toColor(), w, Qt::SolidLine, Qt::RoundCap,
                                     Qt::RoundJoin));
                 },
             },
             a.kind);
}

// The other kinds are first drawn alone on a transparent layer. A highlight could not be: its
// multiply mode needs the picture beneath it.
bool castsShadow(const AnnotationKind& kind) {
  return !std::holds_alternative<kind::Blur>(kind) &&
         !std::holds_alternative<kind::Highlight>(kind) &&
         !std::holds_alternative<kind::Image>(kind);
}

// Black with the image's alpha, blurred.
QImage blurredSilhouette(const QImage& layer, double sigma) {
  // Painting detaches the implicitly shared pixels, so the caller's layer keeps its colours even
  // when the format already matches.
  QImage silhouette = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // The inner block ends this painter before the blur reads the image.
    QPainter tint(&silhouette);
    // SourceIn keeps the alpha already there and replaces only the colour.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(silhouette.rect(), Qt::black);
  }
  return gaussianBlurClamped(silhouette, sigma);
}

// Drawn in device pixels; the clip stays where it was set.
void drawPlaced(QPainter& p, const PlacedImage& placed, double opacity = 1) {
  p.save();
  p.resetTransform();
  // Replaces the painter's opacity rather than multiplying with it; the restore brings the old one
  // back.
  p.setOpacity(opacity);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The image is stretched to `at`, which lets a caller store it at a reduced size.
  p.drawImage(QRectF(placed.at), placed.image);
  p.restore();
}

// Cached layers are made of device pixels, so a zoom, a pan or a device of another size has to
// lead to another key.
QString transformKey(const QPainter& p) {
  const QTransform t = p.transform();
  return QStringLiteral("%1,%2,%3,%4,%5,%6|%7x%8")
      .arg(t.m11())
      .arg(t.m12())
      .arg(t.m21())
      .arg(t.m22())
      .arg(t.dx())
      .arg(t.dy())
      .arg(p.device()->width())
      .arg(p.device()->height());
}

// The annotation and its one shadow, composed once per look and position, then only drawn.
std::optional<PlacedImage> makeShadowedLayer(QPainter& p, const Annotation& a, const Scene& sc) {
  // `k` is the painter's own zoom, which turns image pixels into device pixels. At s = 2 and k = 2
  // the offset is 6, sigma is 10 and the margin below is 37.
  const QTransform t = p.transform();
  const double k = std::hypot(t.m11(), t.m12());
  const double offset = 1.5 * sc.s * k, sigma = 5 * sc.s * k / 2;
  const double w = a.style.strokeWidth * sc.s;
  // Room for what may be drawn past the bounds: half an arrow head is at most 1.5 w + 3 s wide and
  // its rim adds `s`; a text background adds 6 s at each side.
  const double pad = 2 * w + 6 * sc.s;
  const QRectF bounds = annotationBounds(a, sc.s).adjusted(-pad, -pad, pad, pad);
  // Beyond three sigmas a Gaussian has all but faded out; the extra pixel absorbs rounding.
  const int margin = int(std::ceil(3 * sigma + offset)) + 1;
  const QRect device = t.mapRect(bounds)
                           .toAlignedRect()
                           .adjusted(-margin, -margin, margin, margin)
                           .intersected(QRect(0, 0, p.device()->width(), p.device()->height()));
  // Nothing of the annotation or its shadow falls on the device.
  if (device.isEmpty()) return std::nullopt;
  QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return std::nullopt;
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHints(p.renderHints());
    // Qt applies the left factor first: the painter's transform, then a shift that brings the
    // layer's corner to (0, 0).
    lp.setTransform(t * QTransform::fromTranslate(-device.x(), -device.y()));
    drawKind(lp, a, sc);
  }
  const QImage shadow = blurredSilhouette(layer, sigma);
  QImage composed(device.size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter cp(&composed);
  cp.setOpacity(0.35);  // black at 35 %
  // The offset is in device pixels, so the shadow falls straight down even under a rotated
  // painter.
  cp.drawImage(QPointF(0, offset), shadow);
  cp.setOpacity(1);
  cp.drawImage(0, 0, layer);
  cp.end();
  return PlacedImage{composed, device};
}

// Looks the finished layer up by everything that shapes it and composes it only on a miss. The
// layer already contains the annotation, so it is not drawn again.
void drawWithShadow(QPainter& p, const Annotation& a, const Scene& sc) {
  QString key;
  try {
    QJsonObject look{
        {"a", encodeAnnotation(a)}, {"t", transformKey(p)}, {"s", sc.s}, {"m", sc.smooth}};
    // The number comes from the document, not from the encoded annotation; without it in the key a
    // renumbered counter would keep its old label.
    if (std::holds_alternative<kind::Counter>(a.kind))
      look.insert("n", counterNumber(sc.doc, a.id).value_or(0));
    key = QString::fromUtf8(compactJson(look));
  } catch (const JsonEncodeError&) {
    drawKind(p, a, sc);  // a number JSON cannot hold draws nothing sensible anyway
    return;
  }
  std::optional<PlacedImage> layer = sc.effects.layer(key);
  if (!layer) {
    layer = makeShadowedLayer(p, a, sc);
    if (!layer) return;
    sc.effects.storeLayer(key, *layer);
  }
  drawPlaced(p, *layer);
}

// When a wallpaper or blurred image cannot be had, the canvas is left as it was.
void fillCanvas(QPainter& p, const Backdrop& b, const QRectF& canvas, const Scene& sc) {
  std::visit(
      Overload{
          [&](const fill::Color& f) { p.fillRect(canvas, f.color.toColor()); },
          [&](const fill::Wallpaper& f) {
            if (auto image = wallpaperImage(f.name, sc.effects))
              drawImageFilling(*image, p, canvas);
          },
          [&](const fill::Blurred& f) {
            if (auto image = blurredFillImage(sc.base, f.style, sc.doc.sourceRect(), sc.effects))
              drawImageFilling(*image, p, canvas);
          },
          [&](const fill::Gradient& f) {
            // An index outside the table takes the nearest end: 25 becomes 19 and -3 becomes 0.
            // The bounds must follow the table's size.
            const auto& [start, end] = backdropGradients()[std::clamp(f.index, 0, 19)];
            QLinearGradient gradient(canvas.topLeft(), canvas.bottomRight());
            gradient.setColorAt(0, start);
            gradient.setColorAt(1, end);
            p.fillRect(canvas, gradient);
          },
      },
      b.fill);
}

// The plate's soft shadow, blurred once per place and strength.
void drawPlateShadow(QPainter& p, const QPainterPath& plate, const Backdrop& b, const Scene& sc) {
  // A shadow of 50 at s = 2 gives (20 + 6) * 2 / 2 = 26.
  const double sigma = (40 * b.shadow / 100 + 6) * sc.s / 2;
  const QTransform t = p.transform();
  const int margin = int(std::ceil(3 * sigma)) + 1;
  const QRect device = t.map(plate)
                           .boundingRect()
                           .toAlignedRect()
                           .adjusted(-margin, -margin, margin, margin)
                           // A zoomed-in plate is blurred only around what the device shows.
                           .intersected(QRect(0, 0, p.device()->width(), p.device()->height())
                                            .adjusted(-margin, -margin, margin, margin));
  if (device.isEmpty()) return;
  const QString key =
      QStringLiteral("plate|%1|%2|%3").arg(transformKey(p)).arg(sigma).arg(rectKey(QRectF(device)));
  std::optional<PlacedImage> shadow = sc.effects.layer(key);
  if (!shadow) {
    // A wide blur has no fine detail, so it is computed small: sigma 26 gives a sixth of the size
    // and a blur of about 4.3 there.
    const int reduce = std::max(1, int(sigma / 4));
    QImage silhouette(std::max(1, device.width() / reduce), std::max(1, device.height() / reduce),
                      QImage::Format_ARGB32_Premultiplied);
    if (silhouette.isNull()) return;
    silhouette.fill(Qt::transparent);
    {
      QPainter sp(&silhouette);
      sp.setRenderHint(QPainter::Antialiasing);
      // Plate to device pixels, then to the layer's corner, then down to the reduced size. The
      // real size ratio is used because the integer division above drops remainders.
      sp.setTransform(t * QTransform::fromTranslate(-device.x(), -device.y()) *
                      QTransform::fromScale(double(silhouette.width()) / device.width(),
                                            double(silhouette.height()) / device.height()));
      sp.fillPath(plate, Qt::black);
    }
    // The small image keeps the full device rectangle as its place, and drawPlaced enlarges it.
    shadow = PlacedImage{gaussianBlurClamped(silhouette, sigma / reduce), device};
    sc.effects.storeLayer(key, *shadow);
  }
  // Stored at full black; the strength is applied here, so a shadow of 50 is drawn at 30 %.
  drawPlaced(p, *shadow, b.shadow * 0.6 / 100);
}

// The canvas without the part the opaque plate is sure to cover (its straight-edged middle, a
// pixel in from the anti-aliased rim), so fills and the shadow are drawn only where they show.
QRegion aroundPlate(const QRectF& canvas, const QRectF& plate, double radius) {
  // Rounds inwards, so only pixels wholly inside count as covered: edges at 10.3 and 20.7 give 11
  // to 20.
  auto inner = [](const QRectF& r) {
    const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
    return QRect(left, top, std::max(0, int(std::floor(r.right())) - left),
                 std::max(0, int(std::floor(r.bottom())) - top));
  };
  // The two rectangles form a cross that spares the rounded corners. For a 200 × 100 plate with
  // radius 12, r is 13 and they measure 174 × 98 and 198 × 74.
  const double r = std::min(radius, std::min(plate.width(), plate.height()) / 2) + 1;
  return QRegion(canvas.toAlignedRect()) - QRegion(inner(plate.adjusted(r, 1, -r, -1))) -
         QRegion(inner(plate.adjusted(1, r, -1, -r)));
}

void drawBackdrop(QPainter& p, const Backdrop& b, const Scene& sc) {
  const CanvasLayout layout = backdropCanvasRect(sc.doc, sc.base, sc.effects, true);
  const double radius = b.cornerRadius * sc.s;
  const QRegion visible = aroundPlate(layout.canvas, layout.image, radius);
  p.save();
  p.setClipRect(layout.canvas, Qt::IntersectClip);
  p.setClipRegion(visible, Qt::IntersectClip);
  fillCanvas(p, b, layout.canvas, sc);
  p.restore();

  QPainterPath plate;
  plate.addRoundedRect(layout.image, radius, radius);
  p.save();
  if (b.shadow > 0) {
    p.save();
    p.setClipRegion(visible, Qt::IntersectClip);
    drawPlateShadow(p, plate, b, sc);
    p.restore();
  }
  // Painted over the shadow and under the image, so the plate has a colour wherever the image does
  // not cover it.
  p.fillPath(plate, cachedEdgeColor(sc.base, sc.doc.sourceRect(), sc.effects));
  p.restore();
  // These two clips hold for the image and every annotation.
  p.setClipPath(plate, Qt::IntersectClip);
  // Deliberately left without a restore: the clips last until the outermost restore in
  // drawDocument.
  p.setClipRect(sc.doc.sourceRect().intersected(layout.image), Qt::IntersectClip);
}

}  // namespace

// Built on first use and then shared. A backdrop refers to its gradient by index, so moving a row
// changes the look of documents that use it.
const std::array<std::pair<QColor, QColor>, 20>& backdropGradients() {
  static const std::array<std::pair<QColor, QColor>, 20> table = [] {
    // Each row is the start colour's red, green and blue, then the end colour's.
    constexpr int rgb[20][6] = {
        {250, 115, 136, 252, 187, 107}, {102, 126, 234, 118, 75, 162},
        {30, 60, 114, 42, 82, 152},     {67, 206, 162, 24, 90, 157},
        {255, 154, 139, 255, 106, 136}, {196, 113, 245, 250, 113, 205},
        {224, 234, 252, 207, 222, 243}, {211, 204, 227, 233, 228, 240},
        {79, 172, 254, 0, 242, 254},    {15, 12, 41, 48, 43, 99},
        {246, 211, 101, 253, 160, 133}, {132, 250, 176, 143, 211, 244},
        {161, 140, 209, 251, 194, 235}, {67, 67, 67, 0, 0, 0},
        {22, 34, 42, 58, 96, 115},      {240, 147, 251, 245, 87, 108},
        {255, 8, 68, 255, 177, 153},    {48, 207, 208, 51, 8, 103},
        {253, 219, 146, 209, 253, 255}, {142, 45, 226, 74, 0, 224},
    };
    std::array<std::pair<QColor, QColor>, 20> out;
    for (int i = 0; i < 20; ++i)
      out[i] = {QColor(rgb[i][0], rgb[i][1], rgb[i][2]), QColor(rgb[i][3], rgb[i][4], rgb[i][5])};
    return out;
  }();
  return table;
}

// Expects a painter whose units are image pixels and hands it back in its former state. Without
// `framing` neither backdrop nor crop applies and the whole base is drawn; the annotation with the
// id `skip` is left out.
void drawDocument(const EditorDocument& document, const QImage& base, QPainter& painter,
                  EffectCache& effects, const std::optional<QUuid>& skip, bool framing) {
  const Scene scene{document, base, effects, document.scale,
                    defaults().boolValue(QLatin1String(key::annSmooth))};
  painter.save();  // the outer state, restored last
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  if (framing && document.backdrop) drawBackdrop(painter, *document.backdrop, scene);

  painter.save();
  if (framing) painter.setClipRect(document.sourceRect(), Qt::IntersectClip);
  painter.drawImage(QRectF(QPointF(0, 0), document.pixelSize), base);
  // Ends the crop clip only: annotations may reach past the crop, within the plate.
  painter.restore();

  const bool shadows = defaults().boolValue(QLatin1String(key::annShadow));
  for (const Annotation& annotation : document.annotations) {
    if (skip && annotation.id == *skip) continue;
    // Keeps one annotation's painter state, such as the highlight's multiply mode, from reaching
    // the next.
    painter.save();
    if (shadows && castsShadow(annotation.kind))
      drawWithShadow(painter, annotation, scene);
    else
      drawKind(painter, annotation, scene);
    painter.restore();
  }
  painter.restore();
}

// Gives no image when the canvas is empty or the pixels cannot be allocated.
std::optional<QImage> renderToImage(const EditorDocument& document, const QImage& base,
                                    EffectCache& effects) {
  const QRectF canvas = backdropCanvasRect(document, base, effects, true).canvas;
  const QSize size(int(canvas.width()), int(canvas.height()));
  if (size.isEmpty()) return std::nullopt;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  // This only tags the pixels and converts nothing, so the base's colours keep their meaning; an
  // untagged base counts as sRGB.
  image.setColorSpace(base.colorSpace().isValid() ? base.colorSpace()
                                                  : QColorSpace(QColorSpace::SRgb));
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The canvas need not start at (0, 0), so its corner is moved to the image's corner.
  painter.translate(-canvas.x(), -canvas.y());
  drawDocument(document, base, painter, effects, std::nullopt, true);
  painter.end();
  return image;
}

// Returns one pixel per block: the block's mean colour shifted by a pseudo-random amount. The
// sequence is seeded from `id`, so an annotation keeps its pattern from draw to draw.
std::optional<QImage> pixelateRegion(const QImage& image, const QUuid& id, const QRect& rect,
                                     double scale) {
  const QRect part = rect.intersected(image.rect());
  if (part.isEmpty()) return std::nullopt;
  // This format fixes the byte order as red, green, blue, alpha on every platform, which the byte
  // access below relies on.
  const QImage cut = image.copy(part).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const int W = cut.width(), H = cut.height();
  // A 200 × 80 region at scale 2 gets blocks of max(24, 20) = 24; a 400 × 400 one gets 100.
  const int b = std::max(
      1, int(std::round(std::max(12 * scale, 0.25 * std::min(rect.width(), rect.height())))));
  // Rounded up, so a partial block at the right or bottom edge is kept: 200 pixels in blocks of 24
  // make 9 columns, the last averaging only 8 pixels.
  const int columns = (W + b - 1) / b, rows = (H + b - 1) / b;
  QImage blocks(columns, rows, QImage::Format_RGBA8888_Premultiplied);
  if (blocks.isNull()) return std::nullopt;
  const QByteArray bytes = id.toRfc4122();
  quint64 x = 0;
  // Assembled byte by byte, so the seed does not depend on the machine's byte order.
  for (int i = 0; i < 8; ++i) x |= quint64(quint8(bytes[i])) << (8 * i);
  // The xorshift steps below would stay at zero for ever if they started there.
  x |= 1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      quint64 sum[3] = {0, 0, 0};
      int n = 0;
      for (int y = row * b; y < std::min(H, (row + 1) * b); ++y) {
        const uchar* p = cut.constScanLine(y) + 4 * column * b;
        for (int px = column * b; px < std::min(W, (column + 1) * b); ++px, p += 4, ++n)
          sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
      }
      n = std::max(n, 1);
      // One step per block, row by row, so changing the loop order changes the pattern.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // From -20 to 20, and the same for all three channels, so it mainly alters brightness. A
      // mean of 250 with a jitter of 12 is clamped to 255.
      const int jitter = int(x % 41) - 20;
      uchar* out = blocks.scanLine(row) + 4 * column;
      for (int c = 0; c < 3; ++c) out[c] = uchar(std::clamp(int(sum[c] / n) + jitter, 0, 255));
      out[3] = 255;
    }
  }
  return blocks;
}

// The blur grows with the scale, so it looks equally strong on images of different density.
std::optional<QImage> blurRegion(const QImage& image, const QRect& rect, double scale) {
  return blurredPart(image, rect, 10 * scale);
}

QPainterPath smoothPath(const std::vector<QPointF>& points, bool smooth) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points[0]);
  const size_t n = points.size();
  if (n == 1) {
    path.lineTo(points[0]);
    return path;
  }
  if (smooth && n > 2) {
    // Each inner point only steers a curve that ends halfway to the next point, where neighbouring
    // curves share a direction and join without a kink. For (0,0), (10,0), (10,10) the curve ends
    // at (10,5) and a straight line finishes the stroke.
    for (size_t i = 1; i + 1 < n; ++i) path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points[n - 1]);
    return path;
  }
  for (size_t i = 1; i < n; ++i) path.lineTo(points[i]);
  return path;
}

}  // namespace orvixel
