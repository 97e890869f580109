#pragma once

#include <QRect>

#include <cstdint>

struct xcb_connection_t;

// A second X client, on its own connection, that measures how long a program takes to show a
// window: from start() until a window at least `minimum` large is mapped and its client area (the
// window inside the window manager's frame, or the mapped window itself without one) has been
// painted in full, as DAMAGE on the root window reports it. Used from one thread at a time.
class WindowPaintWatcher {
 public:
  WindowPaintWatcher();
  ~WindowPaintWatcher();
  WindowPaintWatcher(const WindowPaintWatcher&) = delete;
  WindowPaintWatcher& operator=(const WindowPaintWatcher&) = delete;

  // Forgets every event so far; the time counts from here.
  void start();
  // Seconds from start() until shown and painted, or a negative value after `timeoutMs`.
  double waitShown(QSize minimum, int timeoutMs);
  // Waits until the window that was shown last is unmapped again.
  bool waitGone(int timeoutMs);

 private:
  QRect clientRect(std::uint32_t frame);

  xcb_connection_t* c_;
  std::uint32_t root_ = 0;
  std::uint32_t damage_ = 0;
  std::uint8_t damageEvent_ = 0;
  std::uint32_t shown_ = 0;
  double startedAt_ = 0;
};
