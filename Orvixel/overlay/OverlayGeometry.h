#pragma once

#include "Orvixel/overlay/SelectionResult.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The drawing and gesture rules of the overlay view, as pure functions. Every point and
// rectangle is in view coordinates: points, origin at the bottom-left corner of the display,
// y upwards.
namespace orvixel::overlay {

// What an inline reshaping gesture grabs: some edges of the selection, or all of it.
struct Grip {
  bool left = false;
  bool right = false;
  bool bottom = false;
  bool top = false;
  bool move = false;

  static Grip edge(bool left, bool right, bool bottom, bool top) {
    return {left, right, bottom, top, false};
  }
  static Grip moving() { return {false, false, false, false, true}; }
  bool isCorner() const { return !move && (left || right) && (bottom || top); }
  friend bool operator==(const Grip&, const Grip&) = default;
};

// The eight edge grips in hit-test order, corners before sides.
const std::array<Grip, 8>& gripEdges();

// The band or corner square outside `r` that grabs `grip`: 10 pt wide; the null rectangle for
// a move.
QRectF gripZone(const Grip& grip, const QRectF& r);

// The first edge grip whose zone around `r` contains `p`, else a move.
Grip gripAt(const QRectF& r, const QPointF& p);

// A value in points taken to the nearest device pixel, halves away from zero.
double snapToPixel(double v, double scale);
QRectF snapToPixels(const QRectF& r, double scale);

// The pixel size of a rectangle of points at a scale, halves rounding away from zero.
QSize pixelSize(const QRectF& r, double scale);

// The rectangle dragged from `anchor` to `cursor` (a square with `square`), clipped to
// `bounds` and snapped to device pixels; none when nothing of it is left.
std::optional<QRectF> dragRect(QPointF anchor, QPointF cursor, bool square, const QRectF& bounds,
                               double scale);

// Crosshair strokes around `c`: full-width and full-height lines, or four short arms.
std::vector<QLineF> crossLines(QPointF c, bool full, const QSizeF& bounds);

// The 7 x 7 handle squares centred on the eight grip zones around a selection.
std::vector<QRectF> handleSquares(const QRectF& selection);

// The size label: its text for a selection and its frame beside the pointer, moved left of and
// below the pointer near the right and top edges.
QString sizeLabelText(const QSize& pixels);
QRectF sizeLabelFrame(QPointF cursor, const QString& text, const QSizeF& bounds);

// The hint of a recording pick, and the pill around it for a text of the given width.
QString hintText(SelectionMode mode, const QString& verb, bool hasPrevious);
QRectF hintPillFrame(double textWidth, const QSizeF& bounds);

// The inline selection after a reshaping drag of `delta` from `start`: it stays inside
// `bounds`, keeps at least 8 pt between opposite sides and is snapped to device pixels.
QRectF reshapedRect(const Grip& grip, const QRectF& start, QPointF delta, const QRectF& bounds,
                    double scale);

}  // namespace orvixel::overlay
