/*
 * Works out how much room annotations take in document pixels. Text goes from textAttributes
 * through measureText to a box, counters get a circle from their font size, and the other kinds
 * use their own geometry without the stroke width. Drawing needs the same attributes and flags as
 * measuring, or letters and box drift apart.
 */
#include "Orvixel/editor/AnnotationMeasure.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace orvixel {

TextAttributes textAttributes(const Style& style, double scale) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Qt rejects a pixel size of zero or less, so tiny sizes stop at 1; 13 at scale 1.25 is 16.25
  // and becomes 16.
  font.setPixelSize(std::max(1, int(std::lround(style.fontSize * scale))));
  font.setWeight(QFont::DemiBold);
  // Over a background, an explicit textColor wins, and without one the colour is derived from
  // style.color by contrastColor.
  const Rgba color = style.textBackground == TextBackground::none
                         ? style.color
                         : style.textColor.value_or(contrastColor(style.color));
  return {font, color.toColor()};
}

int textFlags() {
  return Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
}

QSizeF measureText(const QString& text, const TextAttributes& attributes) {
  const QRectF bounds =
      QFontMetricsF(attributes.font).boundingRect(QRectF(0, 0, 1e6, 1e6), textFlags(), text);
  return {std::ceil(bounds.width()), std::ceil(bounds.height())};
}

QRectF counterCircle(const QPointF& center, const Style& style, double scale) {
  // A font size of 20 at scale 2 gives a diameter of 68, so the corner lies 34 from the centre.
  const double d = style.fontSize * 1.7 * scale;
  return {center.x() - d / 2, center.y() - d / 2, d, d};
}

QRectF annotationBounds(const Annotation& annotation, double scale) {
  const AnnotationKind& k = annotation.kind;
  auto ends = [](const QPointF& a, const QPointF& b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                  std::abs(a.y() - b.y()));
  };
  if (auto* a = std::get_if<kind::Arrow>(&k)) return ends(a->from, a->to);
  if (auto* l = std::get_if<kind::Line>(&k)) return ends(l->from, l->to);
  if (auto* r = std::get_if<kind::Rect>(&k)) return r->rect.normalized();
  if (auto* e = std::get_if<kind::Ellipse>(&k)) return e->rect.normalized();
  if (auto* b = std::get_if<kind::Blur>(&k)) return b->rect.normalized();
  if (auto* h = std::get_if<kind::Highlight>(&k)) return h->rect.normalized();
  if (auto* i = std::get_if<kind::Image>(&k)) return i->rect.normalized();
  if (auto* c = std::get_if<kind::Counter>(&k))
    return counterCircle(c->center, annotation.style, scale);
  if (auto* t = std::get_if<kind::Text>(&k)) {
    // The space gives an empty text the height of a line instead of an empty box.
    const QString text = t->string.isEmpty() ? QStringLiteral(" ") : t->string;
    QRectF box(t->origin, measureText(text, textAttributes(annotation.style, scale)));
    if (annotation.style.textBackground != TextBackground::none)
      box.adjust(-6 * scale, -3 * scale, 6 * scale, 3 * scale);
    return box;
  }
  // Pencil is the one kind left here; a new kind needs its own branch above, or this std::get
  // throws.
  const auto& points = std::get<kind::Pencil>(k).points;
  if (points.empty()) return {0, 0, 0, 0};
  // Starts from the first point, since starting from zero would stretch the box to the origin.
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace orvixel
