/*
 * Supplies delays from Qt timers or from a clock moved by hand, with one process-wide slot
 * choosing the source in use. Both sources hand out rising ids and forget a callback before
 * running it, so cancelling an id from inside its own callback does nothing.
 */
#include "platform/core/TimerSource.h"

#include "platform/core/ProcessWide.h"

#include <QTimer>

#include <cmath>

namespace orvixel {

QtTimerSource::QtTimerSource() : context_(std::make_unique<QObject>()) {}

QtTimerSource::~QtTimerSource() = default;

TimerSource::Id QtTimerSource::schedule(double seconds, std::function<void()> fn) {
  const Id id = next_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, fn = std::move(fn)] {
    timers_.erase(id);
    // The timer is still emitting its signal here, so it can't be deleted directly.
    timer->deleteLater();
    fn();
  });
  timers_[id] = timer;
  timer->start(std::max(0, int(std::lround(seconds * 1000))));
  return id;
}

void QtTimerSource::cancel(Id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  delete it->second;
  timers_.erase(it);
}

namespace {

ProcessWide<TimerSource>& timerSlot() {
  static ProcessWide<TimerSource> slot;
  return slot;
}

}  // namespace

TimerSource& timerSource() {
  return timerSlot().get([] { return std::make_unique<QtTimerSource>(); });
}

std::unique_ptr<TimerSource> setTimerSource(std::unique_ptr<TimerSource> source) {
  return timerSlot().exchange(std::move(source));
}

TimerSource::Id ManualTimerSource::schedule(double seconds, std::function<void()> fn) {
  const Id id = next_++;
  const double due = now_ + std::max(0.0, seconds);
  pending_.emplace(std::make_pair(due, id), std::move(fn));
  dueOf_[id] = due;
  return id;
}

void ManualTimerSource::cancel(Id id) {
  auto it = dueOf_.find(id);
  if (it == dueOf_.end()) return;
  // The pending key starts with the due time, which dueOf_ supplies from the id.
  pending_.erase({it->second, id});
  dueOf_.erase(it);
}

void ManualTimerSource::advance(double seconds) {
  const double end = now_ + seconds;
  // Tolerates float drift so that 1.8 + 0.4 lands on a callback due at 2.2.
  constexpr double kSlack = 1e-9;
  while (!pending_.empty() && pending_.begin()->first.first <= end + kSlack) {
    auto node = pending_.extract(pending_.begin());
    // The clock stands at the due time while a callback runs: in advance(3) from 0, one due at 1
    // that schedules 1.5 more lands on 2.5 and still runs.
    now_ = std::max(now_, node.key().first);
    dueOf_.erase(node.key().second);
    node.mapped()();
  }
  now_ = std::max(now_, end);
}

}  // namespace orvixel
