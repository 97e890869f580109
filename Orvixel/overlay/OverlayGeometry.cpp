/*
 * Works out the rectangles, strokes, texts and grips that the overlay view shows and hit-tests,
 * keeping no state between calls. gripEdges feeds both gripAt and handleSquares, and both take
 * their areas from gripZone, so the handles are drawn in the middle of the zones that react to the
 * pointer. The gestures dragRect and reshapedRect first clamp in points and then pass through
 * snapToPixels, so a selection's edges end on device pixel boundaries. The label and hint
 * functions only estimate or centre frames; they draw nothing.
 */
#include "Orvixel/overlay/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvixel::overlay {

namespace {

constexpr double kGripBand = 10;
constexpr double kMinInlineSide = 8;

}  // namespace

const std::array<Grip, 8>& gripEdges() {
  static const std::array<Grip, 8> edges = {
      Grip::edge(true, false, true, false),  Grip::edge(false, true, true, false),
      Grip::edge(true, false, false, true),  Grip::edge(false, true, false, true),
      Grip::edge(true, false, false, false), Grip::edge(false, true, false, false),
      Grip::edge(false, false, true, false), Grip::edge(false, false, false, true),
  };
  return edges;
}

// An axis the grip doesn't name keeps the rectangle's full span, which is how one function yields
// both side bands and corner squares. For r spanning x 100 to 300 and y 50 to 150, the left grip
// gives x 90 to 100 over y 50 to 150, and the bottom-left corner gives x 90 to 100 over y 40 to
// 50.
QRectF gripZone(const Grip& grip, const QRectF& r) {
  if (grip.move) return {};
  double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
  if (grip.left) {
    x0 = r.left() - kGripBand;
    x1 = r.left();
  } else if (grip.right) {
    x0 = r.right();
    x1 = r.right() + kGripBand;
  }
  // In view coordinates QRectF::top() is the smaller y: the bottom edge of the display.
  if (grip.bottom) {
    y0 = r.top() - kGripBand;
    y1 = r.top();
  } else if (grip.top) {
    y0 = r.bottom();
    y1 = r.bottom() + kGripBand;
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

Grip gripAt(const QRectF& r, const QPointF& p) {
  // Neighbouring zones share their closed edges, so the order of gripEdges decides there. With the
  // rectangle above, (95, 50) lies in both the bottom-left corner and the left band, and the
  // corner wins because it is tested first.
  for (const Grip& grip : gripEdges()) {
    const QRectF zone = gripZone(grip, r);
    // Closed on every side, so a point on a zone's edge grabs it.
    if (p.x() >= zone.left() && p.x() <= zone.right() && p.y() >= zone.top() &&
        p.y() <= zone.bottom())
      return grip;
  }
  return Grip::moving();
}

// The scale must not be zero. At scale 2, 10.3 becomes 20.6, rounds to 21 and returns as 10.5.
double snapToPixel(double v, double scale) {
  return std::round(v * scale) / scale;
}

QRectF snapToPixels(const QRectF& r, double scale) {
  // Each edge is rounded by itself, so the size can change with the position: at scale 1, edges at
  // 0.4 and 1.5 become 0 and 2.
  return QRectF(QPointF(snapToPixel(r.left(), scale), snapToPixel(r.top(), scale)),
                QPointF(snapToPixel(r.right(), scale), snapToPixel(r.bottom(), scale)));
}

QSize pixelSize(const QRectF& r, double scale) {
  const QRectF n = r.normalized();
  return QSize(int(std::round(n.width() * scale)), int(std::round(n.height() * scale)));
}

std::optional<QRectF> dragRect(QPointF anchor, QPointF cursor, bool square, const QRectF& bounds,
                               double scale) {
  double dx = cursor.x() - anchor.x();
  double dy = cursor.y() - anchor.y();
  // The longer distance sets the side and each axis keeps its direction, with zero counted as
  // positive. From (100, 100) to (130, 90) the square covers x 100 to 130 and y 70 to 100.
  // Clipping comes later, so at a border the result may no longer be square.
  if (square) {
    const double s = std::max(std::abs(dx), std::abs(dy));
    dx = dx < 0 ? -s : s;
    dy = dy < 0 ? -s : s;
  }
  const QRectF r(std::min(anchor.x(), anchor.x() + dx), std::min(anchor.y(), anchor.y() + dy),
                 std::abs(dx), std::abs(dy));
  // A rectangle of zero width or height still counts when it lies within the bounds, so a
  // click yields a (null) selection that the mouse-up rule then rejects.
  const double x0 = std::max(r.left(), bounds.left()), x1 = std::min(r.right(), bounds.right());
  const double y0 = std::max(r.top(), bounds.top()), y1 = std::min(r.bottom(), bounds.bottom());
  if (x0 > x1 || y0 > y1) return std::nullopt;
  return snapToPixels(QRectF(QPointF(x0, y0), QPointF(x1, y1)), scale);
}

std::vector<QLineF> crossLines(QPointF c, bool full, const QSizeF& bounds) {
  const double x = c.x(), y = c.y();
  if (full) return {QLineF(0, y, bounds.width(), y), QLineF(x, 0, x, bounds.height())};
  return {QLineF(x - 14, y, x - 3, y), QLineF(x + 3, y, x + 14, y), QLineF(x, y - 14, x, y - 3),
          QLineF(x, y + 3, x, y + 14)};
}

std::vector<QRectF> handleSquares(const QRectF& selection) {
  std::vector<QRectF> squares;
  for (const Grip& grip : gripEdges()) {
    // The centre of a side zone lies 5 pt outside the selection, so a handle covers 1.5 to 8.5 pt
    // beyond the edge and hides none of the content.
    const QPointF centre = gripZone(grip, selection).center();
    squares.emplace_back(centre.x() - 3.5, centre.y() - 3.5, 7, 7);
  }
  return squares;
}

QString sizeLabelText(const QSize& pixels) {
  return QStringLiteral(" %1 \u00D7 %2 ").arg(pixels.width()).arg(pixels.height());
}

QRectF sizeLabelFrame(QPointF cursor, const QString& text, const QSizeF& bounds) {
  // The width is an estimate from the character count, not a font measurement: " 640 × 480 " has
  // 11 characters and gets 90.5 pt.
  const double width = text.size() * 7.5 + 8;
  constexpr double height = 18;
  double x = cursor.x() + 16;
  double y = cursor.y() + 12;
  // Keeps 4 pt free at the border. With bounds 1000 wide, a 90.5 pt label and the pointer at 900,
  // the right side would end at 1006.5, so the label starts at 793.5 instead.
  if (x + width > bounds.width() - 4) x = cursor.x() - 16 - width;
  if (y + height > bounds.height() - 4) y = cursor.y() - 12 - height;
  return QRectF(x, y, width, height);
}

QString hintText(SelectionMode mode, const QString& verb, bool hasPrevious) {
  const QString sep = QStringLiteral("  \u00B7  ");
  QString text = mode == SelectionMode::area
                     ? QStringLiteral("Drag to ") + verb + QStringLiteral(" an area") + sep +
                           QStringLiteral("Click for the whole screen") + sep +
                           QStringLiteral("Space for a window")
                     : QStringLiteral("Click a window to ") + verb + QStringLiteral(" it") + sep +
                           QStringLiteral("Space for an area");
  if (hasPrevious) text += sep + QStringLiteral("\u21A9 last area");
  return text;
}

QRectF hintPillFrame(double textWidth, const QSizeF& bounds) {
  const double width = textWidth + 40;
  return QRectF((bounds.width() - width) / 2, bounds.height() / 2 - 22, width, 44);
}

QRectF reshapedRect(const Grip& grip, const QRectF& start, QPointF delta, const QRectF& bounds,
                    double scale) {
  const double dx = delta.x(), dy = delta.y();
  double minX = start.left(), maxX = start.right(), minY = start.top(), maxY = start.bottom();
  if (grip.move) {
    // A move keeps the size and limits only the position: an 80 pt wide selection dragged towards
    // 950 in bounds ending at 1000 stops at 920.
    const double x = std::min(bounds.right() - start.width(), std::max(bounds.left(), minX + dx));
    const double y = std::min(bounds.bottom() - start.height(), std::max(bounds.top(), minY + dy));
    return snapToPixels(QRectF(x, y, start.width(), start.height()), scale);
  }
  // The minimum side is applied last, so it outranks the bounds and stops an edge from crossing
  // its opposite. With edges at 100 and 200, dragging the left one by 150 stops it at 192.
  if (grip.left) minX = std::min(maxX - kMinInlineSide, std::max(bounds.left(), minX + dx));
  if (grip.right) maxX = std::max(minX + kMinInlineSide, std::min(bounds.right(), maxX + dx));
  if (grip.bottom) minY = std::min(maxY - kMinInlineSide, std::max(bounds.top(), minY + dy));
  if (grip.top) maxY = std::max(minY + kMinInlineSide, std::min(bounds.bottom(), maxY + dy));
  return snapToPixels(QRectF(QPointF(minX, minY), QPointF(maxX, maxY)), scale);
}

}  // namespace orvixel::overlay
