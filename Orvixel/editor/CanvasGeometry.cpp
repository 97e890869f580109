/*
 * Stateless geometry for the canvas: hit testing, handle positions and the constraints put on
 * dragged points and rectangles. A hit test walks the annotations from the top down and chooses a
 * method by kind: distance to segments for arrows, lines and pencil strokes, a painter path for
 * rectangles and ellipses, and the grown bounds for the rest. Everything is in document pixels.
 */
#include "Orvixel/editor/CanvasGeometry.h"

#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/Overload.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvixel {
namespace {

// Builds the area the stroke would cover and tests the point against it. That outline can overlap
// itself, and winding fill keeps the overlaps solid where odd-even would leave holes.
bool outlineContains(const QPainterPath& path, double width, const QPointF& point) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setMiterLimit(10);
  QPainterPath outline = stroker.createStroke(path);
  outline.setFillRule(Qt::WindingFill);
  return outline.contains(point);
}

double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  // The place of the nearest point along the segment, from 0 at a to 1 at b. For a (0,0), b (10,0)
  // and p (13,4) it is 1.3, clamped to 1, and the distance to b is 5. A segment of no length uses
  // a itself.
  const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0;
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

// A polyline stroked with round caps and joins covers exactly the points within half its width of
// one of its segments; a single point is a disc.
bool polylineHit(const std::vector<QPointF>& points, double width, const QPointF& p) {
  if (points.empty()) return false;
  if (points.size() == 1) return segmentDistance(p, points[0], points[0]) <= width / 2;
  for (size_t i = 1; i < points.size(); ++i)
    if (segmentDistance(p, points[i - 1], points[i]) <= width / 2) return true;
  return false;
}

bool shapeHit(const QPainterPath& shape, bool filled, double width, const QPointF& point) {
  // A filled shape is hit by its inside alone and ignores the width; an unfilled one is hit only
  // within half the width of its outline.
  return filled ? shape.contains(point) : outlineContains(shape, width, point);
}

bool annotationHit(const Annotation& a, const QPointF& p, double tolerance, double scale) {
  // Thin strokes are widened to the tolerance. A stroke of 3 at scale 2 is 6 pixels wide; with a
  // tolerance of 16 it is tested as 16, so a point up to 8 from the line hits.
  const double width = std::max(a.style.strokeWidth * scale, tolerance);
  auto boundsHit = [&] {
    // Bounds get a quarter of the tolerance on each side, 4 pixels for a tolerance of 16.
    const double grow = tolerance / 4;
    return annotationBounds(a, scale).adjusted(-grow, -grow, grow, grow).contains(p);
  };
  auto segment = [&](const QPointF& from, const QPointF& to) {
    return polylineHit({from, to}, width, p);
  };
  return std::visit(Overload{[&](const kind::Arrow& k) { return segment(k.from, k.to); },
                             [&](const kind::Line& k) { return segment(k.from, k.to); },
                             [&](const kind::Rect& k) {
                               QPainterPath shape;
                               shape.addRect(k.rect.normalized());
                               return shapeHit(shape, a.style.filled, width, p);
                             },
                             [&](const kind::Ellipse& k) {
                               QPainterPath shape;
                               shape.addEllipse(k.rect.normalized());
                               return shapeHit(shape, a.style.filled, width, p);
                             },
                             [&](const kind::Pencil& k) { return polylineHit(k.points, width, p); },
                             [&](const auto&) { return boundsHit(); }},
                    a.kind);
}

}  // namespace

bool isRectKind(const AnnotationKind& kind) {
  return kindRect(kind).has_value();
}

bool isSegmentKind(const AnnotationKind& kind) {
  return std::holds_alternative<kind::Arrow>(kind) || std::holds_alternative<kind::Line>(kind);
}

// This list decides what counts as a rect kind, for isRectKind and annotationHandles too. A new
// kind with a rectangle must be added here and in withRect, or it falls to the last case and is
// treated as having none.
std::optional<QRectF> kindRect(const AnnotationKind& kind) {
  return std::visit(
      Overload{[](const kind::Rect& k) -> std::optional<QRectF> { return k.rect; },
               [](const kind::Ellipse& k) -> std::optional<QRectF> { return k.rect; },
               [](const kind::Blur& k) -> std::optional<QRectF> { return k.rect; },
               [](const kind::Highlight& k) -> std::optional<QRectF> { return k.rect; },
               [](const kind::Image& k) -> std::optional<QRectF> { return k.rect; },
               [](const auto&) -> std::optional<QRectF> { return std::nullopt; }},
      kind);
}

AnnotationKind withRect(const AnnotationKind& kind, const QRectF& rect) {
  AnnotationKind result = kind;
  // The visit changes the copy in place, so the fields other than the rectangle survive.
  std::visit(
      Overload{[&](kind::Rect& k) { k.rect = rect; }, [&](kind::Ellipse& k) { k.rect = rect; },
               [&](kind::Blur& k) { k.rect = rect; }, [&](kind::Highlight& k) { k.rect = rect; },
               [&](kind::Image& k) { k.rect = rect; }, [](auto&) {}},
      result);
  return result;
}

std::vector<QPointF> annotationHandles(const Annotation& annotation) {
  if (auto rect = kindRect(annotation.kind)) {
    const auto points = handlePoints(rect->normalized());
    return {points.begin(), points.end()};
  }
  if (const auto* arrow = std::get_if<kind::Arrow>(&annotation.kind))
    return {arrow->from, arrow->to};
  if (const auto* line = std::get_if<kind::Line>(&annotation.kind)) return {line->from, line->to};
  return {};
}

QPointF snapped45(const QPointF& fixed, const QPointF& moved) {
  const QPointF d = moved - fixed;
  const double step = std::numbers::pi / 4;
  // Rounds the angle in steps of 45 degrees. From (0,0), the end (10,2) lies at about 11 degrees,
  // rounds to 0 and becomes about (10.2,0). Equal points give length 0 and return the fixed one.
  const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
  const double length = std::hypot(d.x(), d.y());
  return fixed + QPointF(length * std::cos(angle), length * std::sin(angle));
}

QPointF squared(const QPointF& delta) {
  // The longer side wins: (3,-7) becomes (7,-7).
  const double side = std::max(std::abs(delta.x()), std::abs(delta.y()));
  return {delta.x() < 0 ? -side : side, delta.y() < 0 ? -side : side};
}

QRectF spannedRect(const QPointF& start, const QPointF& delta, bool centred) {
  const QPointF size(std::abs(delta.x()), std::abs(delta.y()));
  // When centred, the delta is half the size. Start (10,10) and delta (-4,3) give a rectangle at
  // (6,7) of 8 by 6; uncentred, it lies at (6,10) and is 4 by 3. The size is never negative either
  // way.
  if (centred) return {start - size, QSizeF(2 * size.x(), 2 * size.y())};
  return {QPointF(std::min(start.x(), start.x() + delta.x()),
                  std::min(start.y(), start.y() + delta.y())),
          QSizeF(size.x(), size.y())};
}

QRectF clippedRect(const QRectF& rect, const QRectF& bounds) {
  const double left = std::max(rect.left(), bounds.left());
  const double top = std::max(rect.top(), bounds.top());
  const double right = std::min(rect.right(), bounds.right());
  const double bottom = std::min(rect.bottom(), bounds.bottom());
  // For disjoint spans the right edge falls left of the left one: 0 to 10 against 20 to 30 gives
  // 20 and 10, so the width is held at 0.
  return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

QRectF fittedToAspect(const QRectF& rect, std::optional<double> aspect) {
  if (!aspect || !(rect.height() > 0)) return rect;
  QRectF result = rect;
  // Only ever shrinks one side. 200 by 100 becomes 100 by 100 for a ratio of 1, and 200 by 50 for
  // a ratio of 4.
  if (rect.width() / rect.height() > *aspect)
    result.setWidth(*aspect * rect.height());
  else
    result.setHeight(rect.width() / *aspect);
  return result;
}

std::optional<QUuid> hitAnnotation(const EditorDocument& document, const QPointF& point,
                                   double tolerance) {
  for (auto it = document.annotations.rbegin(); it != document.annotations.rend(); ++it)
    if (annotationHit(*it, point, tolerance, document.scale)) return it->id;
  return std::nullopt;
}

}  // namespace orvixel
