/*
 * Runs the controller's area commands against a scripted desktop: a selection is queued first, the
 * command's coroutine is run to its end, and then the recorded grabs, countdowns and stored rows
 * are compared. An empty queue acts as a cancelled selection, which several tests rely on by
 * queueing nothing. Selections are given in global points with y up, while grabs are asked for
 * relative to the display's top-left with y down.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/core/Prefs.h"

namespace orvixel::test {
namespace {

class AreaCommandsTest : public ControllerTest {
 protected:
  // Queues one answer, good for one select() call; a test that runs a command twice must queue
  // twice.
  void selectArea(QRectF rect = QRectF(10, 20, 100, 50)) {
    devices_->answers.push_back(SelectionResult::area(1, QRectF(0, 0, 400, 300), rect));
  }
};

// The grab's y is turned over within the 300-point display: 300 - (20 + 50) = 230, with x and size
// unchanged. The countdown keeps the unconverted rect, since it is placed in global points.
TEST_F(AreaCommandsTest, SelfTimerCountsDownOverTheAreaThenStoresExactlyIt) {
  defaults().setValue(key::selfTimerSeconds, 3);
  defaults().setValue(key::shotCursor, true);
  selectArea();
  runTask(controller_->selfTimer(std::chrono::steady_clock::now()));
  EXPECT_EQ(panels_->log, (std::vector<QString>{"countdown 3"}));
  EXPECT_EQ(panels_->countdownOver, QRectF(10, 20, 100, 50));
  ASSERT_EQ(devices_->displayCalls.size(), 1u);
  EXPECT_TRUE(devices_->displayCalls[0].cursor);
  // Display-local: from the display's top-left, y down.
  EXPECT_EQ(devices_->displayCalls[0].rect, QRectF(10, 230, 100, 50));
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows().front().width, 100);
}

TEST_F(AreaCommandsTest, SelfTimerCancelledStoresNothing) {
  panels_->countdownAnswer = false;
  selectArea();
  runTask(controller_->selfTimer(std::chrono::steady_clock::now()));
  EXPECT_TRUE(devices_->displayCalls.empty());
  EXPECT_TRUE(rows().isEmpty());
  // A cancelled selection never starts the countdown.
  panels_->log.clear();
  runTask(controller_->selfTimer(std::chrono::steady_clock::now()));
  EXPECT_TRUE(panels_->log.empty());
}

// The 200-wide window at x 350 has 50 points on the first screen and 150 on the second, so the
// second wins and the rect is cut to 400..550. At x 300 both hold 100 and the earlier screen is
// kept. A window touching no screen gives an empty pick.
TEST_F(AreaCommandsTest, PickedWindowGoesToTheScreenHoldingMostOfIt) {
  devices_->displays = {{1, QRectF(0, 0, 400, 300), 1, nullptr},
                        {2, QRectF(400, 0, 400, 300), 1, nullptr}};
  struct Case {
    const char* name;
    QRectF window;
    std::optional<DisplayID> screen;
    QRectF rect;
  };
  const std::vector<Case> cases{
      {"mostly on the second", QRectF(350, 10, 200, 100), 2, QRectF(400, 10, 150, 100)},
      {"equal parts: the first", QRectF(300, 10, 200, 100), 1, QRectF(300, 10, 100, 100)},
      {"off every screen: no pick", QRectF(2000, 2000, 50, 50), std::nullopt, QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices_->windowFrames[7] = c.window;
    devices_->answers.push_back(SelectionResult::window(7));
    const auto picked = runTask(
        controller_->pickArea(SelectionRecordingPick{std::nullopt, QStringLiteral("record")}));
    EXPECT_EQ(picked.screen ? std::optional(picked.screen->id) : std::nullopt, c.screen);
    EXPECT_EQ(picked.rect, c.rect);
  }
}

TEST_F(AreaCommandsTest, AreaImageIsReturnedAndNeverStored) {
  selectArea();
  const auto image = runTask(controller_->captureAreaImage());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->first.size(), QSize(100, 50));
  EXPECT_EQ(image->second, 1);
  EXPECT_TRUE(rows().isEmpty());

  // A failing grab yields an empty result without an alert, leaving it to the caller to tell the
  // user.
  devices_->displayError = CaptureError::Kind::displayNotFound;
  selectArea();
  EXPECT_FALSE(runTask(controller_->captureAreaImage()));
  EXPECT_TRUE(prompts_->alerts.empty());
}

// Stopping at the selection means the command has not yet waited for the cover or shown a panel.
TEST_F(AreaCommandsTest, ScrollingCaptureCancelledAtThePickDeliversNothing) {
  runTask(controller_->captureScrolling(std::chrono::steady_clock::now()));
  EXPECT_EQ(devices_->coverWaits, 0);
  EXPECT_TRUE(panels_->log.empty());
  EXPECT_TRUE(rows().isEmpty());
}

}  // namespace
}  // namespace orvixel::test
