// The recording road on the test desktop, driven from outside as a user would: the setup overlay
// answered with xdotool (an area drawn, Return, Alt+Return, Escape), the real recorder, and the
// control bar's buttons clicked.

#include "Orvixel/recording/RecordingController.h"

#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/RecordingControls.h"
#include "Orvixel/recording/RecordingSetup.h"
#include "Orvixel/recording/SetupPanel.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/ScreenSource.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/controller/ControllerFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/XdoTool.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace orvixel::test {
namespace {

using State = RecordingController::State;

// Fixture for a RecordingController run against the test desktop's real screens. A test opens the
// setup with openSetup, may draw an area, answers by key, waits for State::recording, ends with
// clickControl and then calls waitForIdle before it looks at rows and files. That last wait
// matters, since the results are checked once the state is idle again.
class RecordingSetupX11Test : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // A test changes only what it varies on top of these values, as the first one does with
    // recordCamera.
    defaults().setValue(key::recordCountdown, false);
    defaults().setValue(key::recordShowControls, true);
    defaults().setValue(key::recordSystemAudio, false);
    // The display list is refilled from the screens Qt reports, so that ids, frames and scales
    // agree with the desktop on which xdotool moves the pointer.
    devices_->displays.clear();
    for (QScreen* screen : screenList())
      devices_->displays.push_back(
          {displayIDOfScreen(screen), frameOfScreen(screen), scaleOfScreen(screen), screen});
    ASSERT_FALSE(devices_->displays.empty());
    recording_ = std::make_unique<RecordingController>(*controller_, RecordingController::Hooks{});
  }
  void TearDown() override {
    // The recording controller was built on *controller_, so it goes before the base class tears
    // down.
    recording_.reset();
    ControllerTest::TearDown();
  }

  // "Record Screen" with a picked area of the first display; waits for the setup overlay.
  void openSetup() {
    const CaptureScreen& screen = devices_->displays.front();
    // The answer has to be queued before recordScreen asks for it. Its 400 x 300 area differs from
    // the 640 x 400 one of drawArea, so a test that expects the drawn area cannot pass with the
    // picked one.
    devices_->answers.push_back(SelectionResult::area(
        screen.id, screen.frame, QRectF(screen.frame.x() + 500, 300, 400, 300)));
    recording_->recordScreen();
    ASSERT_TRUE(
        eventually([] { return RecordingSetup::panel() && RecordingSetup::panel()->isVisible(); }));
    QTest::qWait(200);  // mapped and holding the keyboard
  }

  // Draws an area with the pointer: from (100, 150) to (740, 550) in X pixels.
  void drawArea() {
    // The drag spans 740 - 100 = 640 by 550 - 150 = 400 pixels, the size the first test expects of
    // the target and of the saved video. The stop at (400, 350) gives the drag a motion between
    // the press and its end.
    ASSERT_TRUE(xdotool({"mousemove", "100", "150"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "400", "350"}));
    ASSERT_TRUE(xdotool({"mousemove", "740", "550"}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    QTest::qWait(100);
  }

  // Finds a button of the control bar by its exact accessible name and clicks it with the real
  // pointer, so the panel has to be on screen and reachable. Some names include the shortcut text,
  // which must then be given too.
  void clickControl(const QString& name) {
    ASSERT_NE(recording_->controls(), nullptr);
    QAbstractButton* target = nullptr;
    for (auto* button : recording_->controls()->panel()->findChildren<QAbstractButton*>())
      if (button->accessibleName() == name) target = button;
    ASSERT_NE(target, nullptr) << name.toStdString();
    // Qt's global point goes to xdotool unscaled, so Qt units and X pixels have to coincide on the
    // test desktop.
    const QPoint at = target->mapToGlobal(target->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    ASSERT_TRUE(xdotool({"click", "1"}));
  }

  // Stopping, discarding and cancelling all end in idle. The limit is a minute, against 10 seconds
  // for a start, and bounds only a run that never gets there.
  void waitForIdle() {
    ASSERT_TRUE(eventually([&] { return recording_->state() == State::idle; }, 60000));
  }

  // Files left in the library's recordings folder. The tests expect none after a save as well as
  // after a discard.
  QStringList rawMovies() const { return QDir(library_->recordings()).entryList(QDir::Files); }

  // Made at the end of SetUp, once the displays are filled in.
  std::unique_ptr<RecordingController> recording_;
};

// Follows one video from the setup to the library: the camera bubble outlives the setup panel, the
// drawn area becomes the target, and stopping leaves one row whose file is named after its id.
TEST_F(RecordingSetupX11Test, DrawnAreaWithReturnRecordsAVideoThatStopSaves) {
  defaults().setValue(key::recordCamera, true);
  openSetup();
  drawArea();
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(eventually([&] { return recording_->state() == State::recording; }, 10000));
  // The bubble shown during the setup goes on into the recording.
  ASSERT_NE(recording_->camera(), nullptr);
  EXPECT_TRUE(recording_->camera()->panel()->isVisible());
  EXPECT_FALSE(RecordingSetup::panel());
  EXPECT_EQ(recording_->target()->kind, RecordingTarget::Kind::area);
  EXPECT_EQ(recording_->target()->local, QRectF(100, 150, 640, 400));
  // Gives the recorder a second and a half of material before the stop.
  QTest::qWait(1500);
  clickControl(QStringLiteral("Stop and save (Alt+Shift+R)"));
  waitForIdle();
  EXPECT_EQ(recording_->camera(), nullptr);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows().front().kind, "video");
  EXPECT_EQ(rows().front().width, 640);
  EXPECT_EQ(rows().front().height, 400);
  EXPECT_TRUE(captureFiles().contains(rows().front().id + ".mp4"));
  EXPECT_TRUE(rawMovies().isEmpty());
}

// Differs from the video road only in the key that answers the setup. The missing .mp4 is checked
// too, so a video kept beside the GIF would fail.
TEST_F(RecordingSetupX11Test, AltReturnRecordsAGif) {
  openSetup();
  drawArea();
  ASSERT_TRUE(xdotool({"key", "alt+Return"}));
  ASSERT_TRUE(eventually([&] { return recording_->state() == State::recording; }, 10000));
  EXPECT_TRUE(recording_->gif());
  QTest::qWait(1000);
  clickControl(QStringLiteral("Stop and save (Alt+Shift+R)"));
  waitForIdle();
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows().front().kind, "gif");
  EXPECT_TRUE(captureFiles().contains(rows().front().id + ".gif"));
  EXPECT_FALSE(captureFiles().contains(rows().front().id + ".mp4"));
}

// Both rounds use the same controller, so the second also shows that a cancelled setup can be
// followed by a new one.
TEST_F(RecordingSetupX11Test, EscapeCancelsAndDiscardLeavesNothing) {
  openSetup();
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  waitForIdle();
  EXPECT_FALSE(RecordingSetup::panel());
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(devices_->coverCount, 0);

  openSetup();
  // No area is drawn here: Return has to start the recording from the setup as it opened.
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(eventually([&] { return recording_->state() == State::recording; }, 10000));
  QTest::qWait(1000);
  clickControl(QStringLiteral("Discard"));
  waitForIdle();
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(rawMovies().isEmpty());
  EXPECT_TRUE(captureFiles().isEmpty());
  // The whole list is compared, so the earlier Escape must not have raised a toast, and the
  // discard must raise exactly one.
  EXPECT_EQ(prompts_->toastTitles(), QStringList{"Recording discarded"});
}

// Switched on in a setup where nothing else moves, the bubble shows at once by itself (no camera
// here: its white border round a black ground), with a compositing manager too.
TEST_F(RecordingSetupX11Test, CameraBubbleSwitchedOnShowsAtOnce) {
  openSetup();
  QTest::qWait(500);
  QAbstractButton* toggle = nullptr;
  // Matched by its beginning, so whatever the name says after that does not matter.
  for (auto* button : RecordingSetup::panel()->findChildren<QAbstractButton*>())
    if (button->accessibleName().startsWith("Camera bubble")) toggle = button;
  ASSERT_NE(toggle, nullptr);
  toggle->click();  // not through the pointer, which would change the screen itself
  FloatingPanel* bubble = nullptr;
  // The bubble is recognised by its panel level, and the search is repeated because its panel may
  // not be there straight after the click.
  ASSERT_TRUE(eventually([&] {
    for (FloatingPanel* panel : FloatingPanel::stackingOrder())
      if (panel->level() == PanelLevel::AboveOverlay) bubble = panel;
    return bubble != nullptr;
  }));
  QTest::qWait(400);
  const DisplayInfo display = screenSource().content().displays.first();
  // Reads the pixels back from the screen rather than from the widget, so a bubble that exists but
  // was not yet shown would fail.
  const QImage shot = screenSource().grabDisplay(display, bubble->geometry(), false, {});
  int white = 0;
  // Each comparison adds 0 or 1, which counts the pixels lighter than 200 of 255. The black ground
  // adds none, so the border has to bring more than 300.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) white += shot.pixelColor(x, y).lightness() > 200;
  EXPECT_GT(white, 300) << "compositor: " << FloatingPanel::compositorRunning();
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  waitForIdle();
}

}  // namespace
}  // namespace orvixel::test
