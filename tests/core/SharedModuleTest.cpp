#include "platform/core/SharedModule.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace orvixel {
namespace {

// The vision module stands in for any module: the build writes it beside the program.
constexpr char kModule[] = "orvixel-vision.so";

TEST(SharedModule, OpensAModuleFromTheBuildAndResolvesItsEntry) {
  const SharedModule module = openSharedModule(kModule, "orvixelVisionModule");
  EXPECT_NE(module.entry, nullptr) << module.error.toStdString();
  EXPECT_TRUE(module.error.isEmpty());
}

TEST(SharedModule, AMissingModuleOrEntryIsAnErrorThatNamesIt) {
  const SharedModule missing = openSharedModule("orvixel-nothing.so", "entry");
  EXPECT_EQ(missing.entry, nullptr);
  EXPECT_TRUE(missing.error.contains(QStringLiteral("orvixel-nothing.so")))
      << missing.error.toStdString();

  const SharedModule noEntry = openSharedModule(kModule, "noSuchEntry");
  EXPECT_EQ(noEntry.entry, nullptr);
  EXPECT_TRUE(noEntry.error.contains(QStringLiteral("noSuchEntry"))) << noEntry.error.toStdString();
}

// An opener that counts its calls and takes a while, so that other callers arrive mid-opening.
struct SlowOpener {
  std::atomic<int> calls = 0;
  std::promise<void> started;
  SharedModule result;

  LazySharedModule::Opener opener() {
    return [this] {
      if (++calls == 1) started.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return result;
    };
  }
};

TEST(LazySharedModule, AUseDuringThePreloadWaitsForItAndNothingOpensTwice) {
  static int entry = 0;
  SlowOpener slow;
  slow.result = {&entry, {}};
  const LazySharedModule module(slow.opener());
  module.preload();
  module.preload();
  ASSERT_EQ(slow.started.get_future().wait_for(std::chrono::seconds(10)),
            std::future_status::ready);

  std::vector<std::thread> others;
  for (int i = 0; i < 4; ++i) others.emplace_back([&] { EXPECT_EQ(module.open().entry, &entry); });
  EXPECT_EQ(module.open().entry, &entry);
  for (std::thread& t : others) t.join();
  module.preload();
  EXPECT_EQ(module.open().entry, &entry);
  EXPECT_EQ(slow.calls.load(), 1);
}

TEST(LazySharedModule, AFailedPreloadIsKeptForTheUseThatReportsIt) {
  SlowOpener slow;
  slow.result = {nullptr, QStringLiteral("no such module")};
  const LazySharedModule module(slow.opener());
  module.preload();
  EXPECT_EQ(module.open().entry, nullptr);
  EXPECT_EQ(module.open().error, QStringLiteral("no such module"));
  EXPECT_EQ(slow.calls.load(), 1);
}

TEST(LazySharedModule, PreloadsARealModule) {
  const LazySharedModule module(kModule, "orvixelVisionModule");
  module.preload();
  EXPECT_NE(module.open().entry, nullptr) << module.open().error.toStdString();
}

// Counts openings and closings, and how many callers are inside the module right now; a close
// while one is inside is a fault.
struct CountingModule {
  static inline int entry = 0;
  std::atomic<int> opens = 0;
  std::atomic<int> closes = 0;
  std::atomic<int> inside = 0;
  std::atomic<int> closedUnderACaller = 0;

  IdleSharedModule make(std::chrono::milliseconds idle) {
    return IdleSharedModule(
        [this] {
          ++opens;
          return SharedModule{&entry, {}, &entry};
        },
        [this](const SharedModule&) {
          if (inside > 0) ++closedUnderACaller;
          ++closes;
        },
        idle);
  }
};

TEST(IdleSharedModule, ClosesOnlyOnceIdleNeverUnderACallerAndReopensOnTheNextUse) {
  CountingModule counting;
  const IdleSharedModule module = counting.make(std::chrono::milliseconds(5));
  std::atomic<bool> stop = false;
  constexpr auto kRound = std::chrono::milliseconds(60), kWork = std::chrono::milliseconds(25);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&, i] {
      for (int turn = 0; !stop; ++turn) {
        {
          const IdleSharedModule::Use use = module.use();
          EXPECT_EQ(use.entry(), &CountingModule::entry);
          ++counting.inside;
          std::this_thread::sleep_for(std::chrono::milliseconds(1 + (turn + i) % 3));
          --counting.inside;
        }
        // Short gaps in rounds of work, and pauses longer than the idle time between rounds, so
        // that closes are timed while other threads are inside and some fall due.
        std::this_thread::sleep_for(std::chrono::milliseconds((turn + i) % 3));
        const auto phase = (std::chrono::steady_clock::now() - start) % kRound;
        if (phase > kWork) std::this_thread::sleep_for(kRound - phase);
      }
    });
  // The closes are timed on this thread's event loop.
  test::eventually([] { return false; }, 600);
  stop = true;
  for (std::thread& t : callers) t.join();
  ASSERT_TRUE(test::eventually([&] { return !module.isOpen(); }, 3000));
  EXPECT_EQ(counting.closedUnderACaller.load(), 0);
  EXPECT_GT(counting.closes.load(), 1) << "closes and reopenings happened while threads called";
  EXPECT_EQ(counting.closes.load(), counting.opens.load());

  const int opens = counting.opens;
  EXPECT_EQ(module.use().entry(), &CountingModule::entry);
  EXPECT_EQ(counting.opens.load(), opens + 1);
}

TEST(IdleSharedModule, AFailedOpeningIsKeptAndNeverClosed) {
  std::atomic<int> opens = 0, closes = 0;
  const IdleSharedModule module(
      [&] {
        return ++opens, SharedModule{nullptr, "no such module"};
      },
      [&](const SharedModule&) { ++closes; }, std::chrono::milliseconds(1));
  EXPECT_EQ(module.use().entry(), nullptr);
  test::eventually([] { return false; }, 50);
  EXPECT_EQ(module.use().entry(), nullptr);
  EXPECT_EQ(opens.load(), 1);
  EXPECT_EQ(closes.load(), 0);
}

// How many of the process's mappings come from a file whose path contains `name`.
int mappingsOf(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  int count = 0;
  for (const QByteArray& line : maps.readAll().split('\n')) count += line.contains(name);
  return count;
}

// The scaler module's libraries (libswscale, libavutil and what they pull in) are large and only
// it maps them here, so they are what a close must give back.
TEST(IdleSharedModule, ClosingTheRealScalerUnmapsItsLibrariesAndReopeningMapsThemAgain) {
  const IdleSharedModule module("orvixel-scaler.so", "orvixelLanczosScale",
                                std::chrono::milliseconds(10));
  ASSERT_EQ(mappingsOf("libswscale"), 0);
  {
    const IdleSharedModule::Use use = module.use();
    ASSERT_NE(use.entry(), nullptr);
    EXPECT_GT(mappingsOf("libswscale"), 0);
    EXPECT_GT(mappingsOf("libavutil"), 0);
  }
  ASSERT_TRUE(test::eventually([&] { return !module.isOpen(); }, 3000));
  EXPECT_EQ(mappingsOf("libswscale"), 0);
  EXPECT_EQ(mappingsOf("libavutil"), 0);
  EXPECT_EQ(mappingsOf("orvixel-scaler"), 0);

  EXPECT_NE(module.use().entry(), nullptr);
}

}  // namespace
}  // namespace orvixel
