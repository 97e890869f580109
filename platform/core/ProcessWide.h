#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace orvixel {

// The one process-wide instance of a replaceable facility (the defaults store, the clipboard,
// the screen source…): made by the facility's default maker at first use, and replaced whole by
// the application or by a test. Safe from any thread; a reference handed out stays valid until
// the next install. Keep it as a function-local static, so it goes in the usual order at exit.
template <typename T>
class ProcessWide {
 public:
  // The installed instance, made by `makeDefault()` (a std::unique_ptr<T>) when there is none.
  template <typename Make>
  T& get(Make&& makeDefault) {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = makeDefault();
    return *instance_;
  }

  // Installs `next` and returns the previous instance; an empty `next` makes the default again at
  // the next use.
  std::unique_ptr<T> exchange(std::unique_ptr<T> next) {
    std::lock_guard lock(mutex_);
    return std::exchange(instance_, std::move(next));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> instance_;
};

}  // namespace orvixel
