/*
 * Checks full-display and window captures through the controller with fake devices: which display
 * is grabbed, what is drawn around a window, and which answers save nothing. A test sets the
 * devices' state and queued answers first, runs the command to its end, then reads the recorded
 * calls and the latest library row.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/core/DropShadow.h"

namespace orvixel::test {
namespace {

class FullscreenTest : public ControllerTest {};

TEST_F(FullscreenTest, CapturesTheWholeDisplayUnderThePointerAtItsScale) {
  // Both displays come to 400 x 300 pixels, the second as 200 x 150 points at scale 2, so the id
  // is what tells them apart.
  devices_->displays = {{1, QRectF(0, 0, 400, 300), 1, nullptr},
                        {2, QRectF(400, 0, 200, 150), 2, nullptr}};
  devices_->pointerAt = QPointF(450, 100);
  for (bool cursor : {false, true}) {
    defaults().setValue(key::shotCursor, cursor);
    runTask(controller_->captureFullscreen(std::chrono::steady_clock::now()));
    ASSERT_FALSE(devices_->displayCalls.empty());
    EXPECT_EQ(devices_->displayCalls.back().id, 2u);
    EXPECT_FALSE(devices_->displayCalls.back().rect);
    EXPECT_EQ(devices_->displayCalls.back().cursor, cursor);
  }
  // One wait for each of the two captures.
  EXPECT_EQ(devices_->coverWaits, 2);
  const auto record = library_->store().latest();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->width, 400);
  EXPECT_EQ(record->height, 300);
}

TEST_F(FullscreenTest, RunsWhileASelectionIsOpen) {
  devices_->holdSelection = true;
  // Stays suspended on the held selection while the fullscreen capture runs to its end.
  auto area = controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now());
  runTask(controller_->captureFullscreen(std::chrono::steady_clock::now()));
  EXPECT_EQ(captureFiles().size(), 1);
  // Lets the suspended area capture finish, so that its task can be awaited before the test ends.
  devices_->answer(SelectionResult::cancelled());
  runTask(std::move(area));
}

class WindowTest : public ControllerTest {};

TEST_F(WindowTest, ShadowAndBackdropFollowTheSettingsAndTheHeldKeys) {
  QImage window(60, 40, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::blue);
  const QSize shadowed = addDropShadow(window, 1).size();
  // If the shadow added no size, the cases below could not tell it from a bare window.
  ASSERT_NE(shadowed, window.size());
  struct Case {
    Qt::KeyboardModifiers held;
    QString background;
    QSize expected;
    int backdrops;
  };
  const QSize padded(20, 20);
  // Alt drops the shadow and Shift drops the backdrop, independently. Alt over the wallpaper
  // therefore gives 60 x 40 plus the padding, 80 x 60.
  const Case cases[] = {
      {{}, "transparent", shadowed, 0},
      {Qt::AltModifier, "transparent", window.size(), 0},
      {{}, "wallpaper", shadowed + padded, 1},
      {Qt::ShiftModifier, "wallpaper", shadowed, 0},
      {Qt::AltModifier | Qt::ShiftModifier, "wallpaper", window.size(), 0},
      {Qt::AltModifier, "wallpaper", window.size() + padded, 1},
  };
  for (const Case& c : cases) {
    // Made anew per case so that the backdrop count starts at zero.
    makeController();
    defaults().setValue(key::windowBackground, c.background);
    devices_->windowImage = window;
    devices_->held = c.held;
    devices_->answers.push_back(SelectionResult::window(77));
    runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
    EXPECT_EQ(devices_->selectCalls.at(0).mode, SelectionMode::window);
    EXPECT_EQ(devices_->backdrops, c.backdrops);
    const auto record = library_->store().latest();
    ASSERT_TRUE(record);
    EXPECT_EQ(QSize(int(*record->width), int(*record->height)), c.expected)
        << int(c.held) << " " << c.background.toStdString();
    EXPECT_EQ(devices_->coverWaits, 0);
    // Removed so that latest() in the next case cannot return this row.
    library_->store().deleteRecord(record->id);
  }
}

TEST_F(WindowTest, ShadowSwitchOffLeavesTheWindowAlone) {
  defaults().setValue(key::windowShadow, false);
  devices_->windowImage = QImage(30, 20, QImage::Format_ARGB32_Premultiplied);
  devices_->windowImage.fill(Qt::red);
  devices_->answers.push_back(SelectionResult::window(5));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  EXPECT_EQ(library_->store().latest()->width, 30);
}

TEST_F(WindowTest, CancelledPickOrAnAreaAnswerDoesNothing) {
  devices_->answers.push_back(SelectionResult::cancelled());
  // An area is the wrong kind of answer for a window pick and is dropped without an alert, like a
  // cancel.
  devices_->answers.push_back(SelectionResult::area(1, QRectF(0, 0, 400, 300), QRectF(0, 0, 9, 9)));
  for (int i = 0; i < 2; ++i) runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  EXPECT_TRUE(captureFiles().isEmpty());
  EXPECT_TRUE(prompts_->alerts.isEmpty());
}

}  // namespace
}  // namespace orvixel::test
