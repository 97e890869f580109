/*
 * Posts pointer motion and wheel clicks to the X server through the XTest extension. moveTo and
 * scroll ask display() anew on each call and return false when it finds no connection or no XTest.
 * Callers reach the pointer through one process-wide slot, whose content setSyntheticPointer
 * exchanges.
 */
#include "platform/input/SyntheticPointer.h"

#include "platform/core/ProcessWide.h"
#include "platform/screen/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>

namespace orvixel {
namespace {

struct X {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
};

X display() {
  xcb_connection_t* c = x11::connection();
  if (!c) return {};
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
  if (!ext || !ext->present) return {};
  return {c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
}

ProcessWide<SyntheticPointer>& slot() {
  static ProcessWide<SyntheticPointer> instance;
  return instance;
}

}  // namespace

int XTestPointer::clicksFor(int pixels) {
  if (pixels == 0) return 0;
  // With 50 pixels a click, 120 pixels give 2.4, rounded to 2, and 10 pixels give 0, raised to 1
  // so that a small distance still scrolls.
  const int clicks = std::max(1, int(std::lround(std::abs(pixels) / double(kPixelsPerClick))));
  return pixels > 0 ? clicks : -clicks;
}

bool XTestPointer::moveTo(QPoint xPixel) {
  const X x = display();
  if (!x.c) return false;
  // Detail 0 makes the position absolute instead of relative to the pointer.
  xcb_test_fake_input(x.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root, int16_t(xPixel.x()),
                      int16_t(xPixel.y()), 0);
  xcb_flush(x.c);
  return true;
}

bool XTestPointer::scroll(int pixels) {
  const X x = display();
  const int clicks = clicksFor(pixels);
  if (!x.c || clicks == 0) return false;
  // Button 5 turns the wheel towards the user (content moves up), button 4 away.
  const uint8_t button = clicks > 0 ? 5 : 4;
  // One wheel click is a press and a release of the button.
  for (int i = 0; i < std::abs(clicks); ++i) {
    xcb_test_fake_input(x.c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x.c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // xcb only queues requests; the flush sends the whole run.
  xcb_flush(x.c);
  return true;
}

SyntheticPointer& syntheticPointer() {
  return slot().get([] { return std::make_unique<XTestPointer>(); });
}

std::unique_ptr<SyntheticPointer> setSyntheticPointer(std::unique_ptr<SyntheticPointer> pointer) {
  return slot().exchange(std::move(pointer));
}

}  // namespace orvixel
