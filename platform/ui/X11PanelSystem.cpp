#include "platform/ui/X11PanelSystem.h"

#include "platform/ui/X11.h"

#include <QMetaObject>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

namespace orvixel {

bool X11PanelSystem::compositorRunning() const {
  xcb_connection_t* c = x11::connection();
  if (!c) return true;
  // A running compositing manager owns this selection.
  const uint32_t selection = x11::atom("_NET_WM_CM_S0");
  auto cookie = xcb_get_selection_owner(c, selection);
  x11::Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, cookie, nullptr));
  return reply && reply->owner != XCB_NONE;
}

Qt::WindowFlags X11PanelSystem::windowFlags(PanelLevel level, bool clickThrough) const {
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint;
  if (level == PanelLevel::DesktopCover)
    flags |= Qt::WindowStaysOnBottomHint;
  else if (level >= PanelLevel::Floating)
    flags |= Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
  if (clickThrough) flags |= Qt::WindowTransparentForInput;
  return flags;
}

void X11PanelSystem::preparePanel(QWindow& window, PanelLevel level) {
  if (!x11::connection()) return;
  const uint32_t id = uint32_t(window.winId());
  x11::setNetWmStateProperty(id, x11::atom("_NET_WM_STATE_SKIP_TASKBAR"), true);
  x11::setNetWmStateProperty(id, x11::atom("_NET_WM_STATE_SKIP_PAGER"), true);
  x11::setNetWmStateProperty(id, x11::atom("_NET_WM_STATE_STICKY"), true);
  // A utility window stacks with the rest of its window group: the cover gets a group of its own,
  // or the window manager would lift it to the layer of our ordinary windows, over them.
  if (level == PanelLevel::DesktopCover) x11::setOwnWindowGroup(id);
  // Once mapped, the window manager owns the desktop assignment of the panels it manages: ask it
  // for all of them. Unmanaged panels show on every desktop anyway.
  if (level < PanelLevel::Floating)
    QMetaObject::invokeMethod(
        &window, [id] { x11::requestAllDesktops(id); }, Qt::QueuedConnection);
}

void X11PanelSystem::setInputRegion(QWindow& window, const QRegion& region) {
  xcb_connection_t* c = x11::connection();
  if (!c) return;
  const uint32_t id = uint32_t(window.winId());
  if (region.isEmpty()) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
  } else {
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region)
      rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0,
                         0, uint32_t(rects.size()), rects.data());
  }
  x11::flush();
}

void X11PanelSystem::restack(const QList<QWidget*>& bottomToTop) {
  for (QWidget* window : bottomToTop) window->raise();
  x11::flush();
}

}  // namespace orvixel
