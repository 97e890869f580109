#include "Orvixel/app/SelfTest.h"
#include "Orvixel/app/UrlCommands.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "tests/shellservices/ShellFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

class UrlCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    // The registered default is off, so without this every command would be ignored.
    defaults().setValue(key::urlSchemeAPI, true);
  }
  void TearDown() override { setDefaults(std::move(previous_)); }

  // Hands out the fakes through a callback and counts the requests, so a test can tell whether
  // openURLs asked for targets at all.
  UrlCommandTargetsProvider targets() {
    return [this] {
      ++targetRequests;
      return UrlCommandTargets{capture, recording, [this] { calls.add("openSettings"); }};
    };
  }
  void open(const QStringList& urls) { openURLs(urls, targets()); }
  // A day or an event with no count yet reads as 0.
  qint64 todaysCount(const char* event) {
    return Usage::readCounts().value(Usage::dayKey(QDateTime::currentDateTime())).value(event);
  }

  // Declared before the two controllers because both are constructed with it.
  test::CallLog calls;
  test::FakeCaptureController capture{calls};
  test::FakeRecordingController recording{calls};
  int targetRequests = 0;
  std::unique_ptr<Defaults> previous_;
};

TEST(UrlCommandHost, IsTheRawHostOfOurSchemeOnly) {
  struct Case {
    const char* url;
    std::optional<QString> host;
  };
  const std::vector<Case> cases = {
      {"orvixel://capture-area", QString("capture-area")},
      {"orvixel://capture-area/some/path?x=1#frag", QString("capture-area")},
      {"orvixel://Capture-Area", QString("Capture-Area")},
      {"orvixel://capture%2Darea", QString("capture%2Darea")},
      {"orvixel://user@open-settings:80", QString("open-settings")},
      {"orvixel://", QString("")},
      {"orvixel:open-settings", QString("")},
      {"orvixel://a\nb", QString("a%0Ab")},
      {"Orvixel://capture-area", std::nullopt},
      {"https://capture-area", std::nullopt},
      {"capture-area", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(orvixelCommandHost(c.url), c.host) << c.url;
}

TEST_F(UrlCommandsTest, EachNameRunsItsCommandAfterCountingItsEvent) {
  struct Case {
    const char* host;
    const char* call;
    const char* event;  // nullptr: counted by the command itself or not at all
  };
  const std::vector<Case> cases = {
      {"capture-area", "captureArea(standard)", "capture_area"},
      {"capture-window", "captureWindow", "capture_window"},
      {"capture-fullscreen", "captureFullscreen", "capture_fullscreen"},
      {"capture-previous-area", "capturePreviousArea", nullptr},
      {"capture-text", "captureText(lineBreaks)", "capture_text"},
      {"self-timer", "selfTimer", "self_timer"},
      {"scrolling-capture", "captureScrolling", "capture_scrolling"},
      {"record-screen", "recordScreen", nullptr},
      {"open-settings", "openSettings", nullptr},
  };
  // Fatal because the loop indexes the names with the table's counter. The order of the names is
  // checked as well, so a new command needs its row at the same position.
  ASSERT_EQ(urlCommandNames().size(), qsizetype(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(urlCommandNames()[i], QString(c.host));
    calls.calls.clear();
    // Counts add up within the day, so the check is for one more than before, not for a fixed
    // number.
    const qint64 before = c.event ? todaysCount(c.event) : 0;
    open({QStringLiteral("orvixel://%1?ignored=1").arg(c.host)});
    EXPECT_EQ(calls.calls, QStringList{c.call}) << c.host;
    if (c.event) {
      EXPECT_EQ(todaysCount(c.event), before + 1) << c.host;
    }
  }
}

TEST_F(UrlCommandsTest, UsageIsCountedEvenWhenThePermissionWindowOpensInstead) {
  // The fake now logs the permission window in place of the capture. The count of 1 shows that
  // counting does not depend on the capture going ahead.
  capture.granted = false;
  open({"orvixel://capture-fullscreen"});
  EXPECT_EQ(calls.calls, QStringList{"permission window"});
  EXPECT_EQ(todaysCount("capture_fullscreen"), 1);
}

TEST_F(UrlCommandsTest, WhileTheApiIsOffEveryCommandOnlyLeavesItsLine) {
  defaults().setValue(key::urlSchemeAPI, false);
  test::LogCapture log;
  open({"orvixel://open-settings", "orvixel://capture-area"});
  EXPECT_TRUE(calls.calls.isEmpty());
  EXPECT_EQ(targetRequests, 0);  // nothing was even set up
  EXPECT_EQ(log.messages(), QStringList({
                                "orvixel://open-settings ignored: the URL scheme API is off",
                                "orvixel://capture-area ignored: the URL scheme API is off",
                            }));
  EXPECT_EQ(log.lines().front().category, QString("capture"));
  EXPECT_EQ(log.lines().front().level, LogLevel::Info);
}

TEST_F(UrlCommandsTest, HostsThatNameNoCommandAreLoggedAsUnknown) {
  test::LogCapture log;
  // Names are matched exactly against the raw host: "Capture-Area" fails on case, and
  // "capture%2Darea" is not decoded into a match. With an empty host the line simply has nothing
  // between the slashes and the colon.
  open({"orvixel://Capture-Area", "orvixel://capture%2Darea", "orvixel://", "orvixel://quit"});
  EXPECT_TRUE(calls.calls.isEmpty());
  EXPECT_EQ(log.messages(), QStringList({
                                "orvixel://Capture-Area: unknown command",
                                "orvixel://capture%2Darea: unknown command",
                                "orvixel://: unknown command",
                                "orvixel://quit: unknown command",
                            }));
}

TEST_F(UrlCommandsTest, OtherSchemesAreSkippedSilentlyAndOrderIsKept) {
  test::LogCapture log;
  // The https URL has a path that looks like a command, but the scheme rules it out first, and
  // unlike an unknown orvixel host it leaves no log line.
  open({"https://example.org/capture-area", "orvixel://capture-window", "orvixel://self-timer"});
  EXPECT_EQ(calls.calls, QStringList({"captureWindow", "selfTimer"}));
  EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(UrlCommandsTest, RecordScreenActsOnlyWhileIdleOrChoosing) {
  // In these four states the command is dropped without a log line, unlike an unknown host or a
  // disabled API.
  for (State state : {State::countdown, State::recording, State::paused, State::saving}) {
    recording.current = state;
    test::LogCapture log;
    open({"orvixel://record-screen"});
    EXPECT_TRUE(calls.calls.isEmpty());
    EXPECT_TRUE(log.messages().isEmpty());
  }
  recording.current = State::choosing;
  open({"orvixel://record-screen"});
  EXPECT_EQ(calls.calls, QStringList{"recordScreen"});
}

TEST(SelfTestSeconds, AcceptsOnlyAWholeFiniteCNumber) {
  struct Case {
    const char* value;
    std::optional<double> seconds;
  };
  // The text must be used up completely, with no space on either side. C number forms are
  // accepted: "+2e1" is 20 and "0x1p3" is 1 * 2^3 = 8. "1e999" is well formed but too large for a
  // double, so it is refused along with the spelled-out infinities and nan.
  const std::vector<Case> cases = {
      {"5", 5.0},  {"0.5", 0.5},  {"-1", -1.0}, {"+2e1", 20.0}, {"0x1p3", 8.0}, {"5s", {}},
      {" 5", {}},  {"\t5", {}},   {"5 ", {}},   {"", {}},       {"inf", {}},    {"-infinity", {}},
      {"nan", {}}, {"1e999", {}}, {"5,5", {}},  {"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSelfTestSeconds(c.value), c.seconds) << c.value;
}

}  // namespace
}  // namespace orvixel
