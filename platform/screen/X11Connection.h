#pragma once

#include <xcb/xcb.h>

namespace orvixel::x11 {

// Qt's own X connection, or null when the program does not run on X11 (offscreen, Wayland). The
// one place that asks Qt for it; the screen layer's grabs use a connection of their own.
xcb_connection_t* connection();

}  // namespace orvixel::x11
