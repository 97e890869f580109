#include "platform/core/SharedModule.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvixel
