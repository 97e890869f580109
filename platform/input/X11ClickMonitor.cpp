#include "platform/input/ClickMonitor.h"

#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <chrono>
#include <cstdlib>

namespace orvixel {
namespace {

struct Free {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

class X11ClickMonitor : public ClickMonitor {
 public:
  explicit X11ClickMonitor(Handler handler) : handler_(std::move(handler)) {}

  ~X11ClickMonitor() override {
    notifier_.reset();
    if (c_) xcb_disconnect(c_);
  }

  bool open() {
    c_ = xcb_connect(nullptr, nullptr);
    if (!c_ || xcb_connection_has_error(c_)) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_input_id);
    if (!ext || !ext->present) return false;
    opcode_ = ext->major_opcode;
    Owned<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 0), nullptr));
    if (!version || version->major_version < 2) return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    struct {
      xcb_input_event_mask_t head;
      uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_input_xi_select_events(c_, root_, 1, &mask.head);
    xcb_flush(c_);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    return true;
  }

 private:
  void drain() {
    while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
      if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
      if (ge->extension != opcode_) continue;
      if (ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS &&
          ge->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
        continue;
      const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
      if (raw->detail != 1 && raw->detail != 3) continue;  // left and right only
      Click click;
      click.down = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
      click.left = raw->detail == 1;
      click.time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
      if (overOwnWindow()) continue;
      if (handler_) handler_(click);
    }
  }

  // Raw events report every click; one over our own windows is not the user's business with
  // what is being recorded.
  bool overOwnWindow() {
    QSet<xcb_window_t> own;
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->isVisible() && w->handle()) own.insert(xcb_window_t(w->winId()));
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

  Handler handler_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  uint8_t opcode_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<ClickMonitor> makeClickMonitor(ClickMonitor::Handler handler) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") &&
      !qEnvironmentVariableIsSet("DISPLAY"))
    return nullptr;
  auto monitor = std::make_unique<X11ClickMonitor>(std::move(handler));
  if (!monitor->open()) return nullptr;
  return monitor;
}

}  // namespace orvixel
