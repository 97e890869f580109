/*
 * Runs small coroutines to completion with test::runTask and judges the one-shot, thread pool,
 * main-thread hop, sleep and error text helpers by what comes back. Thread identity is checked
 * inside the tasks, where QThread::currentThread() tells which side of an await the code is on.
 * Values shared with pool threads or timers live in the test or in the coroutine frame, so each
 * test lets that other work finish before they go away.
 */
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "tests/support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace orvixel {
namespace {

TEST(OneShot, ResumesItsAwaiterOnceAndIgnoresLaterResumes) {
  OneShot<int> shot;
  int resumptions = 0;
  auto task = [&]() -> QCoro::Task<int> {
    int v = co_await shot;
    ++resumptions;
    co_return v;
  };
  // The timer needs a running event loop, so the task is already waiting when it fires. The lambda
  // holds a copy of shot while the task awaits the original, so this works only if copies share
  // one state.
  QTimer::singleShot(0, [shot] {
    EXPECT_TRUE(shot.resume(1));
    EXPECT_FALSE(shot.resume(2));
  });
  bool lateTried = false;
  // lateTried turns true only when the third resume is refused. The task may end before these 5 ms
  // pass, so the qWait below keeps the event loop going until the timer has fired.
  QTimer::singleShot(5, [shot, &lateTried] { lateTried = !shot.resume(3); });
  EXPECT_EQ(test::runTask(task()), 1);
  QTest::qWait(20);
  EXPECT_TRUE(lateTried);
  EXPECT_EQ(resumptions, 1);
}

TEST(OneShot, AResumeBeforeTheAwaitCompletesAtOnce) {
  OneShot<> shot;
  // Nobody is waiting yet, so the resume has to be remembered; if it were lost, the await below
  // would never end.
  EXPECT_TRUE(shot.resume());
  EXPECT_TRUE(shot.isResumed());
  auto task = [&]() -> QCoro::Task<bool> {
    co_await shot;
    co_return true;
  };
  EXPECT_TRUE(test::runTask(task()));
}

TEST(OneShot, RacingResumesFromThreadsDeliverOneValueOnTheAwaitingThread) {
  OneShot<int> shot;
  std::atomic<int> accepted{0};
  auto task = [&]() -> QCoro::Task<std::pair<int, QThread*>> {
    int v = co_await shot;
    co_return std::pair{v, QThread::currentThread()};
  };
  // The threads start before the task awaits, so a resume may land before, during or after the
  // suspension.
  std::vector<std::thread> threads;
  for (int i = 1; i <= 8; ++i)
    threads.emplace_back([&, i] {
      if (shot.resume(i)) ++accepted;
    });
  auto [value, thread] = test::runTask(task());
  // The task ends with the winning resume, while losing threads may still be using shot and
  // accepted. Joining first makes the count final.
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), 1);
  // Any of 1 to 8 may win, so only the lower bound is fixed; a default 0 would fail.
  EXPECT_GE(value, 1);
  EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(Tasks, BackgroundWorkRunsOffTheMainThreadAndResumesOnIt) {
  auto task = []() -> QCoro::Task<bool> {
    QThread* worker = co_await runInBackground([] { return QThread::currentThread(); });
    co_return worker != QThread::currentThread() &&
        QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  EXPECT_TRUE(test::runTask(task()));
}

TEST(Tasks, BackgroundExceptionsReachTheAwaiterUnchanged) {
  auto task = []() -> QCoro::Task<QString> {
    try {
      // If the exception were swallowed, the empty string returned at the end would fail the
      // comparison.
      co_await runInBackground([] { throw Error("The disk is full."); }, Priority::Background);
    } catch (const Error& e) {
      co_return e.description();
    }
    co_return QString();
  };
  EXPECT_EQ(test::runTask(task()), "The disk is full.");
}

TEST(Tasks, BackgroundWorkOwningQtValuesLeavesThemIntactAfterTheWait) {
  auto task = []() -> QCoro::Task<bool> {
    const QString text = QStringLiteral("frame %1").arg(7);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The closure's copies share their data with the locals, so destroying them on a worker must
    // drop only their own reference. The sum is 7 characters of "frame 7" plus width 4, which
    // gives 11.
    auto work = [text, image] { return text.size() + image.width(); };
    const qsizetype first = co_await runInBackground(std::move(work));
    auto again = [text, image] { return text.size() + image.width(); };
    const qsizetype second = co_await runInBackground(std::move(again), Priority::Background);
    co_return first == 11 && second == 11 && text == "frame 7" && image.pixelColor(3, 3) == Qt::red;
  };
  EXPECT_TRUE(test::runTask(task()));
}

TEST(Tasks, MainThreadHopFromAWorker) {
  auto task = []() -> QCoro::Task<bool> {
    // A coroutine started on a pool thread (as a background completion would be) hops back.
    // The worker only starts it; the main thread awaits it once the worker has stored it, so
    // no task is touched by both threads at once.
    bool ranOnWorker = false;
    auto hop = []() -> QCoro::Task<bool> {
      co_await toMainThread();
      co_return QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    std::optional<QCoro::Task<bool>> pending;
    OneShot<> stored;
    threadPool(Priority::UserInitiated).start([&, stored] {
      ranOnWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
      pending.emplace(hop());
      // Comes last because it lets the main thread go on to read pending and ranOnWorker, which
      // must be written by then.
      stored.resume();
    });
    co_await stored;
    const bool hopped = co_await std::move(*pending);
    co_return ranOnWorker&& hopped;
  };
  EXPECT_TRUE(test::runTask(task()));
}

TEST(Tasks, SleepWaitsAtLeastItsLength) {
  QElapsedTimer clock;
  clock.start();
  test::runTask(sleepForSeconds(0.05));
  // Leaves one millisecond of slack below the 50 ms asked for.
  EXPECT_GE(clock.elapsed(), 49);
}

TEST(Tasks, DescribeErrorPrefersOurDescription) {
  EXPECT_EQ(describeError(std::make_exception_ptr(Error("Couldn't save"))), "Couldn't save");
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("raw"))), "raw");
}

}  // namespace
}  // namespace orvixel
