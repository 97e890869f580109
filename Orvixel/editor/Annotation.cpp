/*
 * Compares, names, moves and resizes annotations according to their kind. Comparisons are exact,
 * and rectangles are normalised before they are compared or resized, so one with a negative width
 * or height behaves like its upright twin. caseName depends on the order of the alternatives in
 * AnnotationKind, while handlePoints and resizedRect share one numbering of the handles; each pair
 * has to change together.
 */
#include "Orvixel/editor/Annotation.h"

#include "Orvixel/editor/Overload.h"

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  // The form with four iterators also compares lengths, so a stroke and its longer continuation
  // differ, and two empty strokes are equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), samePoint);
}

}  // namespace

bool sameRect(const QRectF& a, const QRectF& b) {
  // Rectangles are equal when they cover the same area, whichever way their sizes point.
  const QRectF na = a.normalized(), nb = b.normalized();
  return na.x() == nb.x() && na.y() == nb.y() && na.width() == nb.width() &&
         na.height() == nb.height();
}

const char* caseName(const AnnotationKind& kind) {
  // The order must follow the alternatives of AnnotationKind, since the variant's index picks the
  // name: index 2 is kind::Rect and gives "rect".
  static constexpr const char* names[] = {"arrow", "line",      "rect",    "ellipse", "text",
                                          "blur",  "highlight", "counter", "image",   "pencil"};
  return names[kind.index()];
}

bool sameKind(const AnnotationKind& a, const AnnotationKind& b) {
  // The std::get calls below rely on this check; with different kinds they would throw.
  if (a.index() != b.index()) return false;
  return std::visit(
      Overload{
          [&](const kind::Arrow& x) {
            const auto& y = std::get<kind::Arrow>(b);
            return samePoint(x.from, y.from) && samePoint(x.to, y.to);
          },
          [&](const kind::Line& x) {
            const auto& y = std::get<kind::Line>(b);
            return samePoint(x.from, y.from) && samePoint(x.to, y.to);
          },
          [&](const kind::Rect& x) { return sameRect(x.rect, std::get<kind::Rect>(b).rect); },
          [&](const kind::Ellipse& x) { return sameRect(x.rect, std::get<kind::Ellipse>(b).rect); },
          [&](const kind::Text& x) {
            const auto& y = std::get<kind::Text>(b);
            return samePoint(x.origin, y.origin) && x.string == y.string;
          },
          [&](const kind::Blur& x) { return sameRect(x.rect, std::get<kind::Blur>(b).rect); },
          [&](const kind::Highlight& x) {
            return sameRect(x.rect, std::get<kind::Highlight>(b).rect);
          },
          [&](const kind::Counter& x) {
            return samePoint(x.center, std::get<kind::Counter>(b).center);
          },
          [&](const kind::Image& x) {
            const auto& y = std::get<kind::Image>(b);
            return sameRect(x.rect, y.rect) && x.file == y.file;
          },
          [&](const kind::Pencil& x) {
            return samePoints(x.points, std::get<kind::Pencil>(b).points);
          },
      },
      a);
}

Annotation translated(const Annotation& annotation, double dx, double dy) {
  const QPointF d(dx, dy);
  Annotation moved = annotation;
  // There is no catch-all case, so a kind added to the variant will not compile until it is given
  // a way to move.
  std::visit(Overload{
                 [&](kind::Arrow& k) { k.from += d, k.to += d; },
                 [&](kind::Line& k) { k.from += d, k.to += d; },
                 [&](kind::Rect& k) { k.rect.translate(d); },
                 [&](kind::Ellipse& k) { k.rect.translate(d); },
                 [&](kind::Text& k) { k.origin += d; },
                 [&](kind::Blur& k) { k.rect.translate(d); },
                 [&](kind::Highlight& k) { k.rect.translate(d); },
                 [&](kind::Counter& k) { k.center += d; },
                 [&](kind::Image& k) { k.rect.translate(d); },
                 [&](kind::Pencil& k) {
                   for (QPointF& p : k.points) p += d;
                 },
             },
             moved.kind);
  return moved;
}

std::array<QPointF, 8> handlePoints(const QRectF& r) {
  const QRectF n = r.normalized();
  const double minX = n.left(), midX = n.center().x(), maxX = n.right();
  const double minY = n.top(), midY = n.center().y(), maxY = n.bottom();
  // Even numbers are corners and odd ones the middles of edges: 0 is top-left, 3 the middle of the
  // right edge, 6 bottom-left. resizedRect picks the edges to move by these numbers.
  return {QPointF(minX, minY), QPointF(midX, minY), QPointF(maxX, minY), QPointF(maxX, midY),
          QPointF(maxX, maxY), QPointF(midX, maxY), QPointF(minX, maxY), QPointF(minX, midY)};
}

QRectF resizedRect(int handle, const QRectF& rect, const QPointF& point) {
  const QRectF n = rect.normalized();
  double minX = n.left(), maxX = n.right(), minY = n.top(), maxY = n.bottom();
  // A corner passes one test for x and one for y, and a middle handle passes only one, so its
  // other axis stays. Dragging handle 3 of (0, 0, 10, 10) to (-5, 4) sets maxX to -5, and the
  // result is (-5, 0, 5, 10). A number outside 0 to 7 moves nothing.
  if (handle == 0 || handle == 6 || handle == 7) minX = point.x();
  if (handle == 2 || handle == 3 || handle == 4) maxX = point.x();
  if (handle == 0 || handle == 1 || handle == 2) minY = point.y();
  if (handle == 4 || handle == 5 || handle == 6) maxY = point.y();
  return QRectF(std::min(minX, maxX), std::min(minY, maxY), std::abs(maxX - minX),
                std::abs(maxY - minY));
}

}  // namespace orvixel
