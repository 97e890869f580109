#include "Orvixel/overlay/OverlayKeyboardGrab.h"

#include "Orvixel/overlay/OverlayHost.h"

#include <QCoreApplication>
#include <QEvent>

namespace orvixel {

namespace {

// A shortcut's own grab ends when its keys are released, normally within a few frames.
constexpr int kAttempts = 25;
constexpr int kRetryMs = 20;

}  // namespace

OverlayKeyboardGrab::OverlayKeyboardGrab(OverlayHost& host, QWindow* window) : host_(host) {
  retry_.setInterval(kRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, [this] { attempt(); });
  moveTo(window);
}

OverlayKeyboardGrab::~OverlayKeyboardGrab() {
  release();
}

void OverlayKeyboardGrab::moveTo(QWindow* window) {
  // The server ends a grab silently when its window is unmapped for a moment (as a capture may
  // do), so asking again, even for the same window, takes the keyboard anew.
  release();
  window_ = window;
  if (window_ && QCoreApplication::instance())
    QCoreApplication::instance()->installEventFilter(&redirect_);
  attemptsLeft_ = kAttempts;
  attempt();
}

// The server ends a grab when its window is unmapped, as a screen grab that takes our own
// windows off the screen for a moment does; the grab is taken again once the window is back.
void OverlayKeyboardGrab::exposureChanged() {
  if (!window_) return;
  if (!window_->isExposed()) {
    if (held_) host_.releaseKeyboard(window_);
    held_ = false;
    retry_.stop();
    return;
  }
  if (held_) return;
  attemptsLeft_ = kAttempts;
  attempt();
}

void OverlayKeyboardGrab::attempt() {
  if (!window_ || held_) {
    retry_.stop();
    return;
  }
  held_ = host_.grabKeyboard(window_);
  if (held_ || --attemptsLeft_ <= 0)
    retry_.stop();
  else if (!retry_.isActive())
    retry_.start();
}

void OverlayKeyboardGrab::release() {
  retry_.stop();
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(&redirect_);
  if (held_ && window_) host_.releaseKeyboard(window_);
  held_ = false;
}

bool OverlayKeyboardGrab::Redirect::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Expose && watched == grab_.window_) {
    grab_.exposureChanged();
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  // Only the window's own delivery is re-addressed; widgets inside get theirs from it.
  auto* target = qobject_cast<QWindow*>(watched);
  if (!target || !grab_.held_ || !grab_.window_ || target == grab_.window_) return false;
  QCoreApplication::sendEvent(grab_.window_, event);
  return true;
}

}  // namespace orvixel
