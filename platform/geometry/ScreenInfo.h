#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

class QScreen;

namespace orvixel {

// Screen geometry: the one place that converts between the model's coordinate spaces and Qt's.
//
// Spaces (every rectangle crossing a module boundary says which one it is in):
// - global points: points, origin at the bottom-left corner of the primary display, y upwards.
//   A QRectF in this space holds x, y = its minY (the bottom edge), width and height, so
//   QRectF::bottom() is the top edge here. Screen frames, the pointer, selections, our panels.
// - top-down global points: the same points with the origin at the primary display's top-left and
//   y downwards (window lists, pointer warping).
// - display-local points: origin at one display's top-left, y downwards (capture source rects).
// - Qt coordinates: Qt's logical desktop coordinates, y downwards, as QWidget::move() takes them.
// - X pixels: the root window's pixels (what X11 requests take).
//
// Each display's frame in points is its pixel size divided by its scale (the device pixel ratio);
// displays that touch in pixels touch in points. With every scale at 1, points are X pixels
// relative to the primary display. The primary display is the first of the list.
//
// Nothing here keeps a QScreen pointer: every call reads Qt's current screen list, so a change of
// displays takes effect at once. Callers must not keep the pointers they get either.

// A display identifier: the RandR output id of the screen (32 bits); 0 means no display.
using DisplayID = std::uint32_t;

// The screens in list order: the primary first, then the others in Qt's order.
std::vector<QScreen*> screenList();

// The screen whose frame contains the pointer (x from the left edge inclusive to the right edge
// exclusive, y above the bottom edge up to and including the top edge); else the primary screen.
// Null only when there is no screen at all.
QScreen* screenUnderMouse();
// The same test for any point in global points.
QScreen* screenAtPoint(const QPointF& globalPoint);

// The pointer location in global points.
QPointF mouseLocation();

// The display identifier of a screen: its RandR output id on X11; on platforms without RandR
// (offscreen, tests) its position in screenList() plus one. 0 for a null screen or one RandR does
// not know.
DisplayID displayIDOfScreen(const QScreen* screen);
// The first screen whose displayIDOfScreen equals `id`, or null.
QScreen* screenForDisplay(DisplayID id);

// The primary screen's height in points (the first screen whose frame origin is exactly (0, 0),
// else the first screen); 0 without screens.
double primaryScreenHeight();

// The integer pixel size of a rectangle in points at `scale` pixels per point: each side of the
// normalised rectangle times the scale, rounded to the nearest integer, halves away from zero.
QSize pixelSizeOfRect(const QRectF& rect, double scale);

// A screen's frame and visible frame (without panels and docks) in global points, and its scale in
// pixels per point. Empty rectangles and scale 1 for a null screen.
QRectF frameOfScreen(const QScreen* screen);
QRectF visibleFrameOfScreen(const QScreen* screen);
double scaleOfScreen(const QScreen* screen);

// Global points <-> Qt coordinates. A point maps through the screen containing it (the nearest
// screen when none does); a rectangle through the screen that holds most of it, keeping its size.
QPointF toQt(const QPointF& globalPoint);
QRectF toQt(const QRectF& globalRect);
QPointF fromQt(const QPointF& qtPoint);
QRectF fromQt(const QRectF& qtRect);

// Global points <-> top-down global points: x stays, a point's y becomes H − y and a rectangle's
// y becomes H − maxY, with H = primaryScreenHeight(). The same formula converts back.
QPointF toTopDown(const QPointF& globalPoint);
QRectF toTopDown(const QRectF& globalRect);
QPointF fromTopDown(const QPointF& topDownPoint);
QRectF fromTopDown(const QRectF& topDownRect);

// Global points -> display-local points of `screen`: x − frame.minX, frame.maxY − rect.maxY.
QRectF toDisplayLocal(const QRectF& globalRect, const QScreen* screen);
QRectF fromDisplayLocal(const QRectF& localRect, const QScreen* screen);

// Global points <-> X pixels (root-window coordinates), through the screen containing the point.
QPointF toXPixels(const QPointF& globalPoint);
QPointF fromXPixels(const QPointF& xPixel);

}  // namespace orvixel
