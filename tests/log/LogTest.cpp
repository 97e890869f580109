#include "platform/log/Loggers.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvixel {

TEST(Log, NamedLoggersCarryTheirCategoryAndReachTheSink) {
  test::LogCapture capture;
  captureLog().info("capture started");
  uploadLog().error("upload failed: timeout");
  libraryLog().notice("pruned 3 captures");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].category, "capture");
  EXPECT_EQ(lines[1].category, "upload");
  EXPECT_EQ(lines[1].level, LogLevel::Error);
  EXPECT_EQ(lines[2].category, "library");
  for (const auto& line : lines) EXPECT_EQ(line.subsystem, "app.orvixel.Orvixel");
}

TEST(Log, LinesFromOtherThreadsAreCaptured) {
  test::LogCapture capture;
  std::thread worker([] { libraryLog().info("from a worker"); });
  worker.join();
  EXPECT_TRUE(capture.contains("from a worker"));
}

// A worker that keeps logging while captures come and go (under the address sanitizer, a line
// written into a capture already gone is a failure).
TEST(Log, AWorkerLoggingWhileCapturesComeAndGo) {
  setLogEcho(false);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) libraryLog().debug("busy");
  });
  for (int i = 0; i < 2000; ++i) test::LogCapture capture;
  stop = true;
  worker.join();
  setLogEcho(true);
}

}  // namespace orvixel
