#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace orvixel {

// Whether the session's screen is locked (its screen saver is active). Keys pressed at a lock
// screen still reach a program that watches raw input, so anything that shows keys asks first.
class ScreenLock {
 public:
  using Answer = std::function<void(bool locked)>;
  virtual ~ScreenLock() = default;
  // Calls `answer` once, on the main thread, unless `context` is gone by then. Answers arrive in
  // the order of the questions.
  virtual void query(QObject* context, Answer answer) = 0;
};

// Asks the screen savers of the session bus (org.freedesktop.ScreenSaver and the GNOME,
// Cinnamon and MATE ones) for GetActive; locked when any of them says so. A session without a
// screen saver service, or without a session bus, is never locked.
class SessionScreenLock : public ScreenLock {
 public:
  void query(QObject* context, Answer answer) override;
};

// The test double: answers at once with the state set.
class FakeScreenLock : public ScreenLock {
 public:
  void setLocked(bool locked) { locked_ = locked; }
  int queries() const { return queries_; }
  void query(QObject* context, Answer answer) override;

 private:
  bool locked_ = false;
  int queries_ = 0;
};

}  // namespace orvixel
