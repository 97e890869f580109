/*
 * Small helpers over the shared xcb connection for atoms, window properties and messages to the
 * window manager. Property setters read the current value, change one part and write the whole
 * back, while the request functions go through sendToRoot(). Without a connection each helper does
 * nothing or returns 0 or an empty list.
 */
#include "platform/ui/X11.h"

#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMutex>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace orvixel::x11 {

uint32_t rootWindow() {
  xcb_connection_t* c = connection();
  if (!c) return 0;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  return it.rem ? it.data->root : 0;
}

uint32_t atom(const char* name) {
  static QMutex mutex;
  static QHash<QByteArray, uint32_t> cache;
  xcb_connection_t* c = connection();
  if (!c) return 0;
  // Held across the server round trip, so two threads asking for the same new name cannot both
  // intern it.
  QMutexLocker lock(&mutex);
  auto it = cache.constFind(name);
  if (it != cache.constEnd()) return *it;
  auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  const uint32_t value = reply ? reply->atom : 0;
  cache.insert(name, value);
  return value;
}

QList<uint32_t> netWmState(uint32_t window) {
  QList<uint32_t> atoms;
  xcb_connection_t* c = connection();
  if (!c || !window) return atoms;
  auto cookie = xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  // A property that is not set comes back with format 0 and type None, which leaves the list
  // empty.
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    for (uint32_t i = 0; i < reply->value_len; ++i) atoms << data[i];
  }
  return atoms;
}

void setNetWmStateProperty(uint32_t window, uint32_t state, bool on) {
  xcb_connection_t* c = connection();
  if (!c || !window || !state) return;
  QList<uint32_t> atoms = netWmState(window);
  // Nothing is written when the state is already as wanted, which also prevents duplicate atoms.
  if (on == atoms.contains(state)) return;
  if (on)
    atoms << state;
  else
    atoms.removeAll(state);
  // Replace mode overwrites the whole list, so the other atoms survive only because they were read
  // first: removing A from [A, B] writes [B].
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      uint32_t(atoms.size()), atoms.constData());
}

void setOwnWindowGroup(uint32_t window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  // WM_HINTS (ICCCM 4.1.2.4): flags, input, initial_state, icon_pixmap, icon_window, icon_x,
  // icon_y, icon_mask, window_group.
  constexpr uint32_t kWindowGroupHint = 1u << 6;
  constexpr int kFields = 9;
  uint32_t hints[kFields] = {};
  auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFields);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Fields the property lacks stay zero, and the min keeps a longer value from overrunning the
    // array.
    std::memcpy(hints, data, sizeof(uint32_t) * std::min<uint32_t>(reply->value_len, kFields));
  }
  // Or-ing keeps the flags already set: 3 becomes 67, since the group bit is 64.
  hints[0] |= kWindowGroupHint;
  // A window that names itself as its group is that group's leader.
  hints[8] = window;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      kFields, hints);
}

namespace {

void sendToRoot(uint32_t window, const char* type, const uint32_t (&data)[5]) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom(type);
  std::memcpy(event.data.data32, data, sizeof(data));
  // The event goes to the root window, with the masks a window manager selects there; the window
  // it concerns travels in event.window.
  xcb_send_event(c, 0, rootWindow(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

void requestNetWmState(uint32_t window, uint32_t state, bool on) {
  // _NET_WM_STATE_ADD = 1, _REMOVE = 0; source indication 1: a normal application.
  sendToRoot(window, "_NET_WM_STATE", {on ? 1u : 0u, state, 0, 1, 0});
}

// In the desktop message, 0xFFFFFFFF stands for all desktops, and the 1 after it marks a normal
// application as the source.
void requestAllDesktops(uint32_t window) {
  sendToRoot(window, "_NET_WM_DESKTOP", {0xFFFFFFFFu, 1, 0, 0, 0});
}

// xcb buffers requests, and the setters and senders above do not flush after queuing theirs. One
// call here can therefore push out a whole batch, as after a loop over several windows.
void flush() {
  if (xcb_connection_t* c = connection()) xcb_flush(c);
}

}  // namespace orvixel::x11
