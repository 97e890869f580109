/*
 * Tells when drawing on the root window over a given area has started and then stopped, using the
 * Damage extension on a connection of its own. The constructor subscribes to damage; then unmap,
 * watchUnmapping or awaitMapState records in changedAt_ the request sequence number from which
 * drawing counts. wait reads the queued events, drops damage that is older or arrives while
 * windows are still pending, and returns once the area has been quiet long enough. The two free
 * functions work on a Connection the caller passes in.
 */
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/damage.h>

#include <poll.h>

#include <algorithm>

namespace orvixel::xcb {
namespace {

using Clock = std::chrono::steady_clock;

void disconnect(xcb_connection_t* c) {
  if (c) xcb_disconnect(c);
}

}  // namespace

bool compositorRunning(const Connection& x) {
  if (x.compositorSelection == XCB_ATOM_NONE) return false;
  auto owner = reply(x.c, xcb_get_selection_owner_reply,
                     xcb_get_selection_owner(x.c, x.compositorSelection));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

void setMapped(const Connection& x, const QList<uint32_t>& windows, bool mapped) {
  for (uint32_t w : windows)
    if (mapped)
      xcb_map_window(x.c, w);
    else
      xcb_unmap_window(x.c, w);
  // A round trip: the server has acted on every request before the caller goes on.
  reply(x.c, xcb_get_input_focus_reply, xcb_get_input_focus(x.c));
}

// Each early return leaves no damage object behind, and wait then returns false at once.
FrameWait::FrameWait(const Connection& x, const QRegion& area)
    : c_(xcb_connect(x.display.empty() ? nullptr : x.display.c_str(), nullptr), disconnect),
      area_(area) {
  xcb_connection_t* c = c_.get();
  if (xcb_connection_has_error(c)) return;
  const auto* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) return;
  // The Damage extension expects a client to negotiate the version before it sends other Damage
  // requests.
  if (!reply(c, xcb_damage_query_version_reply, xcb_damage_query_version(c, 1, 1))) return;
  const uint32_t damage = xcb_generate_id(c);
  // Raw rectangles: every drawing reports its area, so the end of a frame shows as silence.
  if (accepted(
          c, xcb_damage_create_checked(c, damage, x.root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)))
    damage_ = damage;
}

FrameWait::~FrameWait() {
  if (damage_ && !xcb_connection_has_error(c_.get())) {
    xcb_damage_destroy(c_.get(), damage_);
    xcb_flush(c_.get());
  }
}

void FrameWait::unmap(const QList<uint32_t>& windows) {
  xcb_connection_t* c = c_.get();
  // The last request's number is kept. With two windows unmapped by requests 10 and 11, damage
  // stamped 10 is dropped and damage stamped 11 counts.
  for (uint32_t w : windows) changedAt_ = xcb_unmap_window(c, w).sequence;
  xcb_flush(c);
}

void FrameWait::watchUnmapping(const QList<uint32_t>& windows) {
  xcb_connection_t* c = c_.get();
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  for (uint32_t w : windows) xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
  // Those already off before the selection took effect send nothing more.
  for (uint32_t w : windows) {
    const auto cookie = xcb_get_window_attributes(c, w);
    auto attributes = reply(c, xcb_get_window_attributes_reply, cookie);
    // The query follows the event selection, so a window still mapped here is certain to report
    // its unmapping later.
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) pending_.insert(w);
    // If nothing is pending, drawing counts from this query on; otherwise noteGone moves the mark
    // when the last window goes.
    changedAt_ = cookie.sequence;
  }
}

void FrameWait::noteGone(const xcb_generic_event_t* event) {
  // The high bit only marks events sent by another client, so it is masked off.
  const uint8_t type = event->response_type & 0x7f;
  xcb_window_t window = XCB_WINDOW_NONE;
  if (type == XCB_UNMAP_NOTIFY)
    window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
  else if (type == XCB_DESTROY_NOTIFY)
    window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
  // Events reach us in the order the server made them: whatever follows the last one counts.
  if (pending_.remove(window) && pending_.isEmpty()) changedAt_ = event->full_sequence;
}

// Asks the server repeatedly until every window is in the wanted state. The state is checked at
// least once, even when the deadline has already passed.
bool FrameWait::awaitMapState(const QList<uint32_t>& windows, bool viewable,
                              Clock::time_point deadline) {
  xcb_connection_t* c = c_.get();
  while (!xcb_connection_has_error(c)) {
    bool reached = true;
    uint32_t sequence = 0;
    for (uint32_t w : windows) {
      const auto cookie = xcb_get_window_attributes(c, w);
      sequence = cookie.sequence;
      auto attributes = reply(c, xcb_get_window_attributes_reply, cookie);
      // A window that is gone shows nothing.
      const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      // A destroyed window has shown == false: it satisfies a wait for hidden windows and fails
      // one for viewable windows.
      reached = reached && shown == viewable && (attributes || !viewable);
    }
    if (reached) {
      changedAt_ = sequence;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    // With no descriptors this is a 5 ms sleep; damage arriving meanwhile stays queued for wait.
    poll(nullptr, 0, 5);
  }
  return false;
}

bool FrameWait::wait(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  // The limit also serves as the busy bound, which then never ends the wait earlier than the
  // deadline.
  return wait(quiet, limit, Clock::now() + limit);
}

bool FrameWait::wait(std::chrono::milliseconds quiet, std::chrono::milliseconds busy,
                     Clock::time_point deadline) {
  if (!damage_) return false;
  xcb_connection_t* c = c_.get();
  const uint8_t notify = xcb_get_extension_data(c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  std::optional<Clock::time_point> first, last;  // drawing over the area
  while (!xcb_connection_has_error(c)) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      Reply<xcb_generic_event_t> event(raw);
      if ((event->response_type & 0x7f) != notify) {
        noteGone(raw);
        continue;
      }
      // Drawing that the server did before it unmapped the windows is not the frame we wait for.
      if (!pending_.isEmpty() || raw->full_sequence < changedAt_) continue;
      const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(raw);
      if (area_.intersects(QRect(e->area.x, e->area.y, e->area.width, e->area.height))) {
        last = Clock::now();
        if (!first) first = last;
      }
    }
    // The earliest bound wins. With quiet 90, busy 300, a deadline at 1000 and drawing at 100 and
    // 150, the wait ends at 240; drawing that never pauses ends it at 400.
    const auto until = last ? std::min({deadline, *last + quiet, *first + busy}) : deadline;
    const auto now = Clock::now();
    if (now >= until) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    // Rounded up, because a remainder below 1 ms would become a zero timeout and make the loop
    // spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    poll(&fd, 1, int(left.count()));
  }
  // True means that drawing was seen, even if the busy bound or the deadline cut it short.
  return last.has_value();
}

}  // namespace orvixel::xcb
