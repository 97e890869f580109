#pragma once

#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace orvixel {

class OverlayHost;

// Holds the keyboard for one overlay window while it lives, so that every key press reaches the
// overlay although its windows never become active. The grab ends with the guard on every way
// out of a selection: a result, a cancel, a display change, or an exception unwinding past it.
// When another client holds the keyboard (a shortcut still being released) the grab is retried
// for a short while. While it holds the keyboard, key events that Qt hands to another of our
// windows (the one the server last focused, which the grab does not change) go to the grabbing
// window instead. When the server drops the grab because the window was unmapped for a
// moment, it is taken again as soon as the window shows.
class OverlayKeyboardGrab {
 public:
  OverlayKeyboardGrab(OverlayHost& host, QWindow* window);
  ~OverlayKeyboardGrab();
  OverlayKeyboardGrab(const OverlayKeyboardGrab&) = delete;
  OverlayKeyboardGrab& operator=(const OverlayKeyboardGrab&) = delete;

  // Moves the grab to another window (the key panel changed), or takes it again for the same.
  void moveTo(QWindow* window);
  QWindow* window() const { return window_; }
  bool isHeld() const { return held_; }

 private:
  void attempt();
  void release();
  void exposureChanged();

  // Re-addresses key events meant for our other windows while the grab is held, and follows
  // the grabbing window's exposure.
  class Redirect : public QObject {
   public:
    explicit Redirect(OverlayKeyboardGrab& grab) : grab_(grab) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    OverlayKeyboardGrab& grab_;
  };

  OverlayHost& host_;
  QPointer<QWindow> window_;
  bool held_ = false;
  int attemptsLeft_ = 0;
  QTimer retry_;
  Redirect redirect_{*this};
};

}  // namespace orvixel
