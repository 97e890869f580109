#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orvixel {

struct Click {
  bool down = true;  // else released
  bool left = true;  // else the right button
  int64_t time = 0;  // when it was seen, nanoseconds on the monotonic clock
};

// Watches the left and right mouse buttons everywhere on the desktop, except over this
// program's own windows. Destroying it stops the watch.
class ClickMonitor {
 public:
  using Handler = std::function<void(const Click&)>;
  virtual ~ClickMonitor() = default;
};

// The X11 monitor (XInput 2 raw button events on a connection of its own, read on the main
// thread; a click is ours when the deepest window under the pointer is one of our windows).
// Nothing without an X display or XInput 2.
std::unique_ptr<ClickMonitor> makeClickMonitor(ClickMonitor::Handler handler);

}  // namespace orvixel
