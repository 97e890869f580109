#pragma once

#include "tests/support/XdoTool.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace orvixel::test {

// Drives the real pointer with xdotool one step at a time from timers of the event loop, so it
// goes on while the drag runs its own loop inside a mouse handler of this process. A step runs
// its command, then waits until its condition holds, running `retry` now and then meanwhile.
class PointerScript {
 public:
  struct Step {
    QStringList command;
    std::function<bool()> until;  // none: go on after a short pause
    QStringList retry;            // run while waiting for `until`; none: just wait
    QString what;
  };

  void run(std::vector<Step> steps) {
    steps_ = std::move(steps);
    index_ = 0;
    begin();
  }
  bool done() const { return done_; }
  const QString& failure() const { return failure_; }

 private:
  static constexpr int kPauseMs = 40;     // lets each move reach the drag and its receiver
  static constexpr int kRetryEvery = 10;  // pauses between retries
  static constexpr int kStepMs = 10000;

  void begin() {
    if (index_ == steps_.size()) {
      done_ = true;
      return;
    }
    waited_ = 0;
    if (!test::xdotool(steps_[index_].command)) {
      failure_ = "xdotool failed at: " + steps_[index_].what;
      (void)test::xdotool({"keyup", "alt", "mouseup", "1"});
      done_ = true;
      return;
    }
    QTimer::singleShot(kPauseMs, &context_, [this] { check(); });
  }
  void check() {
    const Step& step = steps_[index_];
    if (!step.until || step.until()) {
      ++index_;
      begin();
      return;
    }
    if (++waited_ * kPauseMs > kStepMs) {
      failure_ = "timed out at: " + step.what;
      (void)test::xdotool({"keyup", "alt", "mouseup", "1"});  // ends a drag that may be under way
      done_ = true;
      return;
    }
    if (!step.retry.isEmpty() && waited_ % kRetryEvery == 0) (void)test::xdotool(step.retry);
    QTimer::singleShot(kPauseMs, &context_, [this] { check(); });
  }

  QObject context_;  // its timers go with the script
  std::vector<Step> steps_;
  size_t index_ = 0;
  int waited_ = 0;
  bool done_ = false;
  QString failure_;
};

}  // namespace orvixel::test
