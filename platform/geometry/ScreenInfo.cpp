/*
 * Converts points and rectangles between four coordinate systems: global points (y up, origin at
 * the lower left of the primary screen), top-down points, Qt's coordinates and X pixels. The
 * per-screen conversions first call layout(), which places the current screens next to each other,
 * then choose a screen by containment, overlap or distance, and translate through that screen's
 * local offset. The layout is rebuilt on each call, so it follows screen changes, and pointers
 * into it live only as long as the caller's vector. Display ids come from RandR and are cached by
 * screen name behind a mutex.
 */
#include "platform/geometry/ScreenInfo.h"

#include "platform/screen/X11Connection.h"
#include "platform/screen/XcbReply.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <limits>

namespace orvixel {
namespace {

// One screen as the layout sees it.
struct Placed {
  QScreen* screen = nullptr;
  QRectF pixels;  // X pixels, y down
  // Device pixels per point.
  double scale = 1;
  QRectF topDown;  // top-down global points
  QRectF frame;    // global points, y up
};

// With scale 2, a geometry of 1920x1080 at (1920, 0) becomes 3840x2160 pixels at (1920, 0).
QRectF pixelRectOf(const QScreen* screen) {
  // Qt keeps a screen's top-left in device pixels and divides only its size by the scale.
  const QRect g = screen->geometry();
  const double s = screen->devicePixelRatio();
  return QRectF(g.x(), g.y(), g.width() * s, g.height() * s);
}

// Places `next` beside an already placed screen it touches in pixels; false when it touches none.
bool placeBeside(Placed& next, const Placed& placed) {
  const QRectF a = placed.pixels, b = next.pixels;
  const double w = b.width() / next.scale, h = b.height() / next.scale;
  // The comparisons include the edges, so screens that meet at just a corner also count as
  // touching.
  const bool rowsMeet = b.top() <= a.bottom() && b.bottom() >= a.top();
  const bool columnsMeet = b.left() <= a.right() && b.right() >= a.left();
  // The offset along the shared edge is measured in the placed screen's points. Beside a 3840x2160
  // screen of scale 2 at the origin, a screen at pixel (3840, 200) lands at point (1920, 100).
  const double dy = (b.top() - a.top()) / placed.scale;
  const double dx = (b.left() - a.left()) / placed.scale;
  const QRectF& p = placed.topDown;
  // Left and right neighbours are tested before those above and below, which decides where a
  // screen touching at a corner goes.
  if (rowsMeet && b.left() == a.right())
    next.topDown = QRectF(p.right(), p.top() + dy, w, h);
  else if (rowsMeet && b.right() == a.left())
    next.topDown = QRectF(p.left() - w, p.top() + dy, w, h);
  else if (columnsMeet && b.top() == a.bottom())
    next.topDown = QRectF(p.left() + dx, p.bottom(), w, h);
  else if (columnsMeet && b.bottom() == a.top())
    next.topDown = QRectF(p.left() + dx, p.top() - h, w, h);
  else
    return false;
  return true;
}

std::vector<Placed> layout() {
  std::vector<Placed> all;
  for (QScreen* screen : screenList())
    all.push_back(Placed{screen, pixelRectOf(screen), screen->devicePixelRatio(), {}, {}});
  if (all.empty()) return all;

  std::vector<bool> done(all.size(), false);
  // The first entry anchors the layout at the origin. screenList() puts Qt's primary screen there
  // when there is one.
  Placed& primary = all.front();
  primary.topDown =
      QRectF(0, 0, primary.pixels.width() / primary.scale, primary.pixels.height() / primary.scale);
  done[0] = true;
  // Repeats until a pass places nothing, because a screen may touch only one that comes later in
  // the list and is itself not placed yet.
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t j = 0; j < all.size(); ++j) {
      if (done[j]) continue;
      for (size_t i = 0; i < all.size() && !done[j]; ++i)
        if (done[i] && placeBeside(all[j], all[i])) done[j] = progress = true;
    }
  }
  // Screens that touch no other keep their pixel offset from the primary, in its points.
  for (size_t j = 0; j < all.size(); ++j) {
    if (done[j]) continue;
    const QPointF offset = (all[j].pixels.topLeft() - primary.pixels.topLeft()) / primary.scale;
    all[j].topDown = QRectF(offset, all[j].pixels.size() / all[j].scale);
  }
  // Flips y about the primary screen's height. Beside a 1920x1080 primary, a 1280x720 screen
  // aligned at the top gets y = 1080 - 720 = 360. In these frames QRectF's top() is the lower edge
  // on screen and bottom() the upper one, which the conversions below depend on.
  const double height = primary.topDown.height();
  for (Placed& p : all)
    p.frame =
        QRectF(p.topDown.x(), height - p.topDown.bottom(), p.topDown.width(), p.topDown.height());
  return all;
}

// The result points into the given vector and is null when the screen is null or not in the
// layout.
const Placed* placedFor(const std::vector<Placed>& all, const QScreen* screen) {
  for (const Placed& p : all)
    if (p.screen == screen) return &p;
  return nullptr;
}

// With y up, the upper edge on screen belongs to the frame and the lower one does not: for a frame
// of height 1080 at y 0, y = 1080 is inside and y = 0 is outside. Stacked screens thus never both
// claim their shared edge.
bool framesPoint(const QRectF& frame, const QPointF& point) {
  return point.x() >= frame.left() && point.x() < frame.right() && point.y() > frame.top() &&
         point.y() <= frame.bottom();
}

// Zero inside the rectangle or on its edge, otherwise the straight-line distance to the closest
// edge or corner.
double distanceTo(const QRectF& r, const QPointF& p) {
  const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
  const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
  return std::hypot(dx, dy);
}

// The first screen whose rectangle (picked by `rectOf`, y down) contains the point, the right and
// bottom edges excluded; else the nearest one.
template <typename RectOf>
const Placed* nearest(const std::vector<Placed>& all, const QPointF& point, RectOf rectOf) {
  for (const Placed& p : all) {
    const QRectF r = rectOf(p);
    if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() &&
        point.y() < r.bottom())
      return &p;
  }
  const Placed* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const Placed& p : all) {
    const double d = distanceTo(rectOf(p), point);
    // The strict comparison lets the earlier screen win a tie, and the primary is first. An empty
    // list leaves the result null.
    if (d < bestDistance) best = &p, bestDistance = d;
  }
  return best;
}

// Picks the screen that shares the largest area with the rectangle, in the coordinate space named
// by the member pointer. An empty rectangle, or one off all screens, has no area in common, so its
// centre decides by distance.
const Placed* holdingMost(const std::vector<Placed>& all, const QRectF& rect,
                          QRectF Placed::*space) {
  const Placed* best = nullptr;
  double bestArea = 0;
  for (const Placed& p : all) {
    const QRectF common = (p.*space).intersected(rect);
    const double area = common.width() * common.height();
    if (area > bestArea) best = &p, bestArea = area;
  }
  if (best) return best;
  return nearest(all, rect.center(), [space](const Placed& p) { return p.*space; });
}

using xcb::Reply;

QString atomName(xcb_connection_t* c, xcb_atom_t atom) {
  Reply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) return {};
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                           xcb_get_atom_name_name_length(reply.get()));
}

// Collects the output names first and the monitor names second, so an output's own id wins where
// both use the same name. A failed reply skips its part and keeps what was gathered so far.
QHash<QString, DisplayID> readOutputIds(xcb_connection_t* c) {
  QHash<QString, DisplayID> ids;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    const xcb_window_t root = it.data->root;
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (res) {
      const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
      const int count = xcb_randr_get_screen_resources_current_outputs_length(res.get());
      for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp), nullptr));
        // One output that cannot be queried does not stop the others from being listed.
        if (!info) continue;
        const QString name = QString::fromUtf8(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            xcb_randr_get_output_info_name_length(info.get()));
        ids.insert(name, outputs[i]);
      }
    }
    // Qt names a screen after its RandR monitor; a monitor shows the display of its first output.
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors) continue;
    for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
         xcb_randr_monitor_info_next(&m)) {
      const QString name = atomName(c, m.data->name);
      if (name.isEmpty() || ids.contains(name)) continue;
      if (xcb_randr_monitor_info_outputs_length(m.data) > 0)
        ids.insert(name, xcb_randr_monitor_info_outputs(m.data)[0]);
    }
  }
  return ids;
}

// RandR output ids by screen name, refreshed whenever a name is not found.
DisplayID randrOutputOf(xcb_connection_t* c, const QString& name) {
  static QMutex mutex;
  static QHash<QString, DisplayID> ids;
  // Held during the queries to the X server too, so threads that miss at the same time do not
  // modify the shared map together.
  QMutexLocker lock(&mutex);
  auto it = ids.constFind(name);
  if (it != ids.constEnd()) return *it;
  // Replaces the whole map, which drops names that no longer exist. A name still unknown
  // afterwards yields 0 and causes a fresh read on the next call.
  ids = readOutputIds(c);
  return ids.value(name, 0);
}

}  // namespace

// Puts the primary screen first, which layout() uses as its origin and screenAtPoint() as its
// fallback. Without a QGuiApplication the list is empty.
std::vector<QScreen*> screenList() {
  std::vector<QScreen*> list;
  if (!qGuiApp) return list;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) list.push_back(primary);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) list.push_back(screen);
  return list;
}

QScreen* screenAtPoint(const QPointF& globalPoint) {
  const auto all = layout();
  for (const Placed& p : all)
    if (framesPoint(p.frame, globalPoint)) return p.screen;
  // A point outside all frames goes to the first screen, not to the nearest one.
  return all.empty() ? nullptr : all.front().screen;
}

QPointF mouseLocation() {
  return fromQt(QPointF(QCursor::pos()));
}

QScreen* screenUnderMouse() {
  return screenAtPoint(mouseLocation());
}

// With an X connection the id is the RandR output, and 0 when the name is unknown. Without one it
// is the position in screenList() counted from 1, so it can change when screens come or go.
DisplayID displayIDOfScreen(const QScreen* screen) {
  if (!screen) return 0;
  if (xcb_connection_t* c = x11::connection()) return randrOutputOf(c, screen->name());
  const auto list = screenList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == screen) return DisplayID(i + 1);
  return 0;
}

QScreen* screenForDisplay(DisplayID id) {
  for (QScreen* screen : screenList())
    if (displayIDOfScreen(screen) == id) return screen;
  return nullptr;
}

double primaryScreenHeight() {
  const auto all = layout();
  for (const Placed& p : all)
    if (p.frame.topLeft() == QPointF(0, 0)) return p.frame.height();
  return all.empty() ? 0 : all.front().frame.height();
}

QSize pixelSizeOfRect(const QRectF& rect, double scale) {
  // Normalizing makes a rectangle dragged backwards, with negative width or height, give a
  // positive size. 100.5x50 at scale 1.5 rounds to 151x75.
  const QRectF r = rect.normalized();
  return QSize(int(std::round(r.width() * scale)), int(std::round(r.height() * scale)));
}

QRectF frameOfScreen(const QScreen* screen) {
  const auto all = layout();
  const Placed* p = placedFor(all, screen);
  return p ? p->frame : QRectF();
}

QRectF visibleFrameOfScreen(const QScreen* screen) {
  const auto all = layout();
  const Placed* p = placedFor(all, screen);
  // This also covers a null screen, which matches no entry, before it is dereferenced below.
  if (!p) return {};
  // The available area in Qt coordinates, moved into the screen's frame.
  const QRect g = screen->geometry(), a = screen->availableGeometry();
  // For a 1920x1080 primary with a 30-point bar at the top, `top` is 30 and the available height
  // 1050, so the result starts at y = 1080 - 30 - 1050 = 0.
  const double left = a.x() - g.x(), top = a.y() - g.y();
  return QRectF(p->frame.x() + left, p->frame.bottom() - top - a.height(), a.width(), a.height());
}

double scaleOfScreen(const QScreen* screen) {
  return screen ? screen->devicePixelRatio() : 1.0;
}

// The offset is taken from the screen's upper left corner. On a screen with frame (1920, 360,
// 1280x720) and Qt origin (1920, 0), the point (2000, 1000) has offset (80, 80) and becomes (2000,
// 80).
QPointF toQt(const QPointF& globalPoint) {
  const auto all = layout();
  const Placed* p = nearest(all, globalPoint, [](const Placed& s) { return s.frame; });
  if (!p) return globalPoint;
  const QPointF local(globalPoint.x() - p->frame.left(), p->frame.bottom() - globalPoint.y());
  return QPointF(p->screen->geometry().topLeft()) + local;
}

// The whole rectangle moves with the one screen holding most of it, so its size is kept even when
// it spans several screens.
QRectF toQt(const QRectF& globalRect) {
  const auto all = layout();
  const Placed* p = holdingMost(all, globalRect, &Placed::frame);
  if (!p) return globalRect;
  // The rectangle's bottom() is its upper edge on screen, and so becomes the top in Qt's
  // coordinates.
  const QPointF local(globalRect.left() - p->frame.left(), p->frame.bottom() - globalRect.bottom());
  return QRectF(QPointF(p->screen->geometry().topLeft()) + local, globalRect.size());
}

// The screen is chosen by its Qt geometry, since the point is not in global coordinates yet.
QPointF fromQt(const QPointF& qtPoint) {
  const auto all = layout();
  const Placed* p =
      nearest(all, qtPoint, [](const Placed& s) { return QRectF(s.screen->geometry()); });
  if (!p) return qtPoint;
  const QPointF local = qtPoint - QPointF(p->screen->geometry().topLeft());
  return QPointF(p->frame.left() + local.x(), p->frame.bottom() - local.y());
}

QRectF fromQt(const QRectF& qtRect) {
  const auto all = layout();
  // Works on a copy whose pixel rectangles are overwritten with Qt geometry, so holdingMost() can
  // compare in Qt's space; the frames in the copy stay as laid out.
  std::vector<Placed> inQt = all;
  for (Placed& p : inQt) p.pixels = QRectF(p.screen->geometry());  // reuse the slot for Qt rects
  const Placed* p = holdingMost(inQt, qtRect, &Placed::pixels);
  if (!p) return qtRect;
  const QPointF local = qtRect.topLeft() - p->pixels.topLeft();
  return QRectF(p->frame.left() + local.x(), p->frame.bottom() - local.y() - qtRect.height(),
                qtRect.width(), qtRect.height());
}

QPointF toTopDown(const QPointF& p) {
  return QPointF(p.x(), primaryScreenHeight() - p.y());
}

// A flip about the primary height needs the far edge, not the origin: with height 1080, y 100 and
// a rectangle 200 high give 780. Applying it again gives 1080 - (780 + 200) = 100.
QRectF toTopDown(const QRectF& r) {
  return QRectF(r.x(), primaryScreenHeight() - (r.y() + r.height()), r.width(), r.height());
}

// The flip is its own inverse, so both directions share one formula.
QPointF fromTopDown(const QPointF& p) {
  return toTopDown(p);
}
QRectF fromTopDown(const QRectF& r) {
  return toTopDown(r);
}

// Makes the rectangle relative to the screen's upper left corner with y down, still in points. It
// is not clipped, so parts outside the screen get negative or oversized coordinates.
QRectF toDisplayLocal(const QRectF& globalRect, const QScreen* screen) {
  const QRectF frame = frameOfScreen(screen);
  return QRectF(globalRect.x() - frame.x(), frame.bottom() - (globalRect.y() + globalRect.height()),
                globalRect.width(), globalRect.height());
}

QRectF fromDisplayLocal(const QRectF& localRect, const QScreen* screen) {
  const QRectF frame = frameOfScreen(screen);
  return QRectF(frame.x() + localRect.x(), frame.bottom() - localRect.y() - localRect.height(),
                localRect.width(), localRect.height());
}

// The scale applies to the offset within the screen, not to the global position. With a scale 2
// screen at frame (1920, 0, 1920x1080) and pixel origin (1920, 0), (2020, 980) has offset (100,
// 100) and maps to pixel (2120, 200).
QPointF toXPixels(const QPointF& globalPoint) {
  const auto all = layout();
  const Placed* p = nearest(all, globalPoint, [](const Placed& s) { return s.frame; });
  if (!p) return globalPoint;
  const QPointF local(globalPoint.x() - p->frame.left(), p->frame.bottom() - globalPoint.y());
  return p->pixels.topLeft() + local * p->scale;
}

// Picks the screen by its pixel rectangle and then undoes toXPixels(): pixel (2120, 200) on that
// same screen has offset (200, 200), halves to (100, 100) and returns (2020, 980).
QPointF fromXPixels(const QPointF& xPixel) {
  const auto all = layout();
  const Placed* p = nearest(all, xPixel, [](const Placed& s) { return s.pixels; });
  if (!p) return xPixel;
  const QPointF local = (xPixel - p->pixels.topLeft()) / p->scale;
  return QPointF(p->frame.left() + local.x(), p->frame.bottom() - local.y());
}

}  // namespace orvixel
