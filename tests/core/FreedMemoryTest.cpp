#include "platform/core/FreedMemory.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace orvixel {
namespace {

TEST(FreedMemoryTest, ReleaseAsksOnlyTheLiveHooks) {
  int kept = 0, gone = 0;
  FreedMemoryHook keeper([&] { ++kept; });
  auto goner = std::make_unique<FreedMemoryHook>([&] { ++gone; });
  releaseFreedMemory();
  goner.reset();
  releaseFreedMemory();
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(gone, 1);
}

// Background work that ends on a pool thread asks for the release there; the requests still fold
// into one release, made on the main thread.
TEST(FreedMemoryTest, RequestsFromAnotherThreadFoldIntoOneReleaseOnTheMainThread) {
  std::atomic<int> calls = 0;
  std::atomic<bool> onMain = false;
  FreedMemoryHook hook([&] {
    onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    ++calls;
  });
  std::thread worker([] {
    releaseFreedMemorySoon(std::chrono::milliseconds(20));
    releaseFreedMemorySoon(std::chrono::milliseconds(20));
  });
  worker.join();
  ASSERT_TRUE(test::eventually([&] { return calls > 0; }, 3000));
  test::eventually([] { return false; }, 100);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace orvixel
