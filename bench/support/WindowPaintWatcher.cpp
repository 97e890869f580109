/*
 * Times a window from the outside by listening on the X root window for two kinds of event. The
 * constructor subscribes to map events and to damage, start() empties the queue and sets the zero
 * point, and waitShown() first picks a target from a map event, then adds up damaged rectangles
 * until they cover it. The window found is remembered for waitGone(), so the calls belong in that
 * order.
 */
#include "bench/support/WindowPaintWatcher.h"

#include <QRegion>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Replies and events from xcb are allocated with malloc and belong to the caller. A null reply is
// fine here, since unique_ptr then skips the free.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> own(T* reply) {
  return {reply, &std::free};
}

double now() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

WindowPaintWatcher::WindowPaintWatcher() : c_(xcb_connect(nullptr, nullptr)) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  // The extension expects the version exchange before its other requests, so the reply is waited
  // for although its content isn't used.
  own(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
  // The server assigns extension event numbers at run time, so this one has to be worked out per
  // connection.
  damageEvent_ = xcb_get_extension_data(c_, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  damage_ = xcb_generate_id(c_);
  // At the raw level each damaged rectangle is reported as it happens, with no need to subtract
  // damage to get further events.
  xcb_damage_create(c_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  xcb_flush(c_);
}

WindowPaintWatcher::~WindowPaintWatcher() {
  xcb_disconnect(c_);
}

void WindowPaintWatcher::start() {
  while (auto event = own(xcb_poll_for_event(c_))) {
  }
  startedAt_ = now();
}

// The largest child of a window manager's frame is the program's own window.
QRect WindowPaintWatcher::clientRect(std::uint32_t frame) {
  auto g = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, frame), nullptr));
  if (!g) return {};
  const QRect outer(g->x, g->y, g->width, g->height);
  auto tree = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, frame), nullptr));
  // Without children the frame itself is the answer. A frame at (100, 80) with its largest child
  // at (0, 30), 800 x 600, gives (100, 110, 800, 600) in root coordinates, the same ones the
  // damage events use.
  QRect best = outer;
  int bestArea = -1;
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      auto c = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, children[i]), nullptr));
      if (!c || c->width * c->height <= bestArea) continue;
      bestArea = c->width * c->height;
      best = QRect(outer.x() + c->x, outer.y() + c->y, c->width, c->height);
    }
  }
  return best;
}

double WindowPaintWatcher::waitShown(QSize minimum, int timeoutMs) {
  // The limit counts from start(), not from this call.
  const double deadline = startedAt_ + timeoutMs / 1000.0;
  QRect target;
  QRegion painted;
  while (now() < deadline) {
    auto event = own(xcb_poll_for_event(c_));
    if (!event) {
      QThread::usleep(100);
      continue;
    }
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    const uint8_t type = event->response_type & 0x7f;
    // The first window that is large enough stays the target; later maps are ignored. Events
    // arriving during the geometry round trips stay queued, so early damage isn't lost.
    if (type == XCB_MAP_NOTIFY && target.isEmpty()) {
      auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
      const QRect client = clientRect(map->window);
      if (client.width() >= minimum.width() && client.height() >= minimum.height()) {
        target = client;
        shown_ = map->window;
      }
    } else if (type == damageEvent_ && !target.isEmpty()) {
      auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
      painted += QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
      // Damage may come in pieces: for an 800 x 600 target, a rectangle over the top 400 rows
      // leaves 800 x 200 to wait for.
      if (QRegion(target).subtracted(painted).isEmpty()) return now() - startedAt_;
    }
  }
  return -1;
}

bool WindowPaintWatcher::waitGone(int timeoutMs) {
  const double deadline = now() + timeoutMs / 1000.0;
  while (now() < deadline) {
    auto attrs =
        own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, shown_), nullptr));
    // A destroyed window yields no reply, which counts as gone just like an unmapped one.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return true;
    QThread::msleep(2);
  }
  return false;
}
