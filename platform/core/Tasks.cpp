/*
 * Provides the sleeps, the posting of functions to a thread's event loop and the thread pools
 * behind the task templates. Sleeps go through timerSource(), so a replaced source governs them
 * too.
 */
#include "platform/core/Tasks.h"

#include "platform/core/TimerSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace orvixel {

QCoro::Task<> sleepFor(std::chrono::milliseconds length) {
  co_await sleepOn(timerSource(), double(std::max<qint64>(length.count(), 0)) / 1000.0);
}

QCoro::Task<> sleepForSeconds(double seconds) {
  // Rounds to the nearest millisecond: 0.0126 s becomes 12.6 + 0.5, cut to 13. Negative values and
  // NaN fail the test and give 0.
  auto ms =
      std::chrono::milliseconds(seconds > 0 ? static_cast<qint64>(seconds * 1000.0 + 0.5) : 0);
  co_await sleepFor(ms);
}

namespace detail {

bool onMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void postToThread(QThread* thread, std::function<void()> fn) {
  if (!thread) {
    auto* app = QCoreApplication::instance();
    thread = app ? app->thread() : nullptr;
  }
  // The dispatcher lives in its thread, so a call queued to it runs there. Without one, fn runs in
  // the caller's thread before this returns.
  QObject* context = thread ? QAbstractEventDispatcher::instance(thread) : nullptr;
  if (!context) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace detail

QThreadPool& threadPool(Priority priority) {
  switch (priority) {
    case Priority::Background: {
      static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setThreadPriority(QThread::LowestPriority);
        // Half the cores, at least one: 8 give 4 threads, 1 gives 1.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return p;
      }();
      return *pool;
    }
    case Priority::Utility: {
      static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        return p;
      }();
      return *pool;
    }
    case Priority::UserInitiated:
      break;
  }
  return *QThreadPool::globalInstance();
}

}  // namespace orvixel
