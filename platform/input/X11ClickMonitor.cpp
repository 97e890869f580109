/*
 * Reports the left and right mouse buttons going down and up across the desktop. makeClickMonitor
 * opens the raw event source, and handle filters each event by type, button and window before it
 * calls the handler.
 */
#include "platform/input/ClickMonitor.h"
#include "platform/input/XInputRawEvents.h"

#include <QGuiApplication>

#include <xcb/xinput.h>

namespace orvixel {
namespace {

class X11ClickMonitor : public ClickMonitor {
 public:
  explicit X11ClickMonitor(Handler handler) : handler_(std::move(handler)) {}

  bool open() {
    return events_.open(
        XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE,
        [this](uint16_t type, const xcb_ge_generic_event_t& event) { handle(type, event); });
  }

 private:
  void handle(uint16_t type, const xcb_ge_generic_event_t& event) {
    if (type != XCB_INPUT_RAW_BUTTON_PRESS && type != XCB_INPUT_RAW_BUTTON_RELEASE) return;
    // Press and release share one layout in xcb, so the press type reads both.
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    if (raw.detail != 1 && raw.detail != 3) return;  // left and right only
    Click click;
    click.down = type == XCB_INPUT_RAW_BUTTON_PRESS;
    click.left = raw.detail == 1;
    click.time = x11::monotonicNow();
    // Raw events report every click; one over our own windows is not the user's business with
    // what is being recorded.
    if (events_.pointerOverOwnWindow()) return;
    if (handler_) handler_(click);
  }

  Handler handler_;
  // Declared after handler_ and so destroyed first, while the handler its callback uses still
  // exists.
  x11::XInputRawEvents events_;
};

}  // namespace

std::unique_ptr<ClickMonitor> makeClickMonitor(ClickMonitor::Handler handler) {
  // A program running on another Qt platform can still watch through an X server that DISPLAY
  // names.
  if (QGuiApplication::platformName() != QLatin1String("xcb") &&
      !qEnvironmentVariableIsSet("DISPLAY"))
    return nullptr;
  auto monitor = std::make_unique<X11ClickMonitor>(std::move(handler));
  if (!monitor->open()) return nullptr;
  return monitor;
}

}  // namespace orvixel
