/*
 * Keeps the notification feed polled: the timer, the wake monitor and start() itself all lead to
 * poll(). The last id in the defaults is both what a poll asks from and what its answer updates,
 * so polls continue from one another, even across runs.
 */
#include "Orvixel/cloud/FeedPoller.h"

#include "Orvixel/cloud/CloudNotifier.h"
#include "OrvixelAPI/Account.h"
#include "platform/defaults/Defaults.h"
#include "platform/power/WakeMonitor.h"

#include <QTimer>

namespace orvixel {

FeedPoller::FeedPoller(CloudNotifier& notifier, Hooks hooks, QObject* parent)
    : QObject(parent), notifier_(notifier), hooks_(std::move(hooks)) {}

void FeedPoller::start() {
  if (timer_) return;
  timer_ = new QTimer(this);
  timer_->setInterval(intervalMs);
  connect(timer_, &QTimer::timeout, this, [this] { poll(); });
  timer_->start();
  auto* wake = new WakeMonitor(this);
  connect(wake, &WakeMonitor::woke, this, [this] { poll(); });
  poll();
}

QCoro::Task<> FeedPoller::poll() {
  if (busy_) co_return;
  if (hooks_.signedIn && !hooks_.signedIn()) {
    // Forgetting the position keeps one account's id from being used after the next sign-in.
    defaults().remove(QString::fromLatin1(lastIdKey));
    co_return;
  }
  // Set before the first suspension, since the timer or a wake can fire while the request is under
  // way.
  busy_ = true;
  const QVariant stored = defaults().value(QString::fromLatin1(lastIdKey));
  bool isNumber = false;
  const qint64 last = stored.toLongLong(&isNumber);
  std::optional<std::int64_t> after;
  if (stored.isValid() && isNumber) after = last;
  try {
    using Op = api::Operations::ListNotifications;
    const auto answer =
        co_await api::makeClient(hooks_.apiURL()).listNotifications(Op::Query(after));
    using Out = std::decay_t<decltype(answer)>;
    if (const auto* ok = answer.getIf<Out::Ok>()) {
      const auto& feed = ok->body.json();
      defaults().setValue(QString::fromLatin1(lastIdKey), qint64(feed.lastId));
      notifier_.postFeedNotifications(feed.items, feed.more);
    }
  } catch (const std::exception&) {
    // Silent: the next tick asks again from the same position.
  }
  busy_ = false;
}

}  // namespace orvixel
