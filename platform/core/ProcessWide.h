#pragma once

#include "platform/core/QuitTeardown.h"

#include <memory>
#include <mutex>
#include <utility>

namespace orvixel {

// The one process-wide instance of a replaceable facility (the defaults store, the clipboard,
// the screen source…): made by the facility's default maker at first use, and replaced whole by
// the application or by a test. Safe from any thread; a reference handed out stays valid until
// the next install. Keep it as a function-local static, so it goes in the usual order at exit.
//
// A facility that holds resources of the application object (its X connection, event filters,
// socket notifiers) names itself to the slot: its instance is then enlisted in QuitTeardown
// whenever one is made or installed, and goes when the application quits instead of at exit.
template <typename T>
class ProcessWide {
 public:
  ProcessWide() = default;
  explicit ProcessWide(const char* endsAtQuit) : endsAtQuit_(endsAtQuit) {}
  ~ProcessWide() {
    if (endsAtQuit_) QuitTeardown::withdraw(QString::fromLatin1(endsAtQuit_));
  }

  // The installed instance, made by `makeDefault()` (a std::unique_ptr<T>) when there is none.
  template <typename Make>
  T& get(Make&& makeDefault) {
    std::lock_guard lock(mutex_);
    if (!instance_) {
      instance_ = makeDefault();
      enlist();
    }
    return *instance_;
  }

  // Installs `next` and returns the previous instance; an empty `next` makes the default again at
  // the next use.
  std::unique_ptr<T> exchange(std::unique_ptr<T> next) {
    std::lock_guard lock(mutex_);
    auto previous = std::exchange(instance_, std::move(next));
    if (instance_)
      enlist();
    else if (endsAtQuit_)
      QuitTeardown::withdraw(QString::fromLatin1(endsAtQuit_));
    return previous;
  }

 private:
  void enlist() {
    if (!endsAtQuit_) return;
    // The instance goes outside the slot's lock: its destructor may use other slots.
    QuitTeardown::enlist(QString::fromLatin1(endsAtQuit_), [this] { exchange(nullptr); });
  }

  const char* endsAtQuit_ = nullptr;
  std::mutex mutex_;
  std::unique_ptr<T> instance_;
};

}  // namespace orvixel
