#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvixel {

// One key going down anywhere on the desktop.
struct KeyPress {
  // The key as on its first level (what it is without modifiers): Qt's name for the editing,
  // moving and whitespace keys and for the printable ASCII keys, else Qt::Key_unknown.
  Qt::Key key = Qt::Key_unknown;
  QString text;  // what the key types on its first level; empty for keys that type nothing
  Qt::KeyboardModifiers modifiers;  // Ctrl, Alt, Shift and Meta (Super) held at the press
  bool repeat = false;              // a repeat of a key held down
  int64_t time = 0;                 // when it was seen, nanoseconds on the monotonic clock
};

// Watches key presses everywhere on the desktop, except those typed into this program's own
// windows; modifier keys pressed on their own are no presses here. Destroying it stops the watch.
// Keys are the user's private business: nothing that receives them may log or keep them.
class KeyMonitor {
 public:
  using Handler = std::function<void(const KeyPress&)>;
  virtual ~KeyMonitor() = default;
};

// The X11 monitor (XInput 2 raw key events on a connection of its own, read on the main thread,
// translated through xkbcommon with the keyboard's own keymap; a key is ours when the window with
// the focus is one of our windows). Nothing without an X display, XInput 2 or XKB.
std::unique_ptr<KeyMonitor> makeKeyMonitor(KeyMonitor::Handler handler);

}  // namespace orvixel
