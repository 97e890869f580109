#include "platform/input/XInputRawEvents.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <xcb/xinput.h>

#include <chrono>
#include <cstdlib>

namespace orvixel::x11 {
namespace {

struct Free {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

QSet<xcb_window_t> ownWindows() {
  QSet<xcb_window_t> own;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->handle()) own.insert(xcb_window_t(w->winId()));
  return own;
}

}  // namespace

int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

XInputRawEvents::~XInputRawEvents() {
  notifier_.reset();
  if (c_) xcb_disconnect(c_);
}

bool XInputRawEvents::open(uint32_t mask, Handler handler) {
  c_ = xcb_connect(nullptr, nullptr);
  if (!c_ || xcb_connection_has_error(c_)) return false;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_input_id);
  if (!ext || !ext->present) return false;
  opcode_ = ext->major_opcode;
  // A client that announces 2.0 gets raw events only while nobody holds a grab, and never those
  // of synthetic (XTest) input; from 2.2 on they come always.
  Owned<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr));
  if (!version || version->major_version < 2 ||
      (version->major_version == 2 && version->minor_version < 2))
    return false;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
  xcb_input_xi_select_events(c_, root_, 1, &selection.head);
  xcb_flush(c_);
  handler_ = std::move(handler);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  return true;
}

void XInputRawEvents::drain() {
  while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
    if (ge->extension != opcode_) continue;
    if (handler_) handler_(ge->event_type, *ge);
  }
}

bool XInputRawEvents::pointerOverOwnWindow() const {
  const QSet<xcb_window_t> own = ownWindows();
  if (own.isEmpty()) return false;
  xcb_window_t window = root_;
  for (int depth = 0; depth < 32; ++depth) {
    Owned<xcb_query_pointer_reply_t> p(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, window), nullptr));
    if (!p || p->child == XCB_NONE) break;
    window = p->child;
    if (own.contains(window)) return true;
  }
  return false;
}

bool XInputRawEvents::focusInOwnWindow() const {
  const QSet<xcb_window_t> own = ownWindows();
  if (own.isEmpty()) return false;
  Owned<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  if (!focus) return false;
  // The focus may sit on a child of our window, or our window may sit inside a manager's frame:
  // walk up to the root.
  xcb_window_t window = focus->focus;
  for (int depth = 0; depth < 32 && window != XCB_NONE && window != root_ &&
                      window != XCB_INPUT_FOCUS_POINTER_ROOT;
       ++depth) {
    if (own.contains(window)) return true;
    Owned<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) break;
    window = tree->parent;
  }
  return false;
}

}  // namespace orvixel::x11
