#pragma once

#include <QObject>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace orvixel {

// Where delays come from. Every countdown, settle and shrink of the card panel and every
// sleepFor goes through one of these, so tests can drive time by hand instead of sleeping.
// Callbacks run on the main thread; a cancelled id never runs.
class TimerSource {
 public:
  using Id = quint64;
  virtual ~TimerSource() = default;

  // Runs `fn` once, `seconds` from now (at once on the next turn when seconds <= 0).
  virtual Id schedule(double seconds, std::function<void()> fn) = 0;
  // Forgets a scheduled callback; unknown or finished ids are ignored.
  virtual void cancel(Id id) = 0;
};

// The real clock: single-shot Qt timers on the monotonic clock.
class QtTimerSource : public TimerSource {
 public:
  QtTimerSource();
  ~QtTimerSource() override;
  Id schedule(double seconds, std::function<void()> fn) override;
  void cancel(Id id) override;

 private:
  std::unique_ptr<QObject> context_;
  std::map<Id, QObject*> timers_;
  Id next_ = 1;
};

// Time that moves only when told to: advance() runs every callback that falls due, in order of
// due time (then of scheduling), including callbacks scheduled by callbacks within the span.
class ManualTimerSource : public TimerSource {
 public:
  Id schedule(double seconds, std::function<void()> fn) override;
  void cancel(Id id) override;

  void advance(double seconds);
  double now() const { return now_; }
  bool hasPending() const { return !pending_.empty(); }

 private:
  std::map<std::pair<double, Id>, std::function<void()>> pending_;
  std::map<Id, double> dueOf_;
  double now_ = 0;
  Id next_ = 1;
};

// `co_await sleepOn(timers, seconds)` suspends the coroutine until the source's callback fires;
// it resumes on the thread that runs the source's callbacks (the main thread).
inline auto sleepOn(TimerSource& timers, double seconds) {
  struct Awaiter {
    TimerSource& timers;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      timers.schedule(seconds, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
  };
  return Awaiter{timers, seconds};
}

// The process-wide source behind sleepFor (Qt timers unless replaced); main thread.
TimerSource& timerSource();
// Installs `source` and returns the previous one; empty: Qt timers again at the next use.
std::unique_ptr<TimerSource> setTimerSource(std::unique_ptr<TimerSource> source);

}  // namespace orvixel
