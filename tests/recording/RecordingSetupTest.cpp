/*
 * Tests the setup overlay from the outside, as a running task, and its view from the inside,
 * through mouse, keys and panel controls. Tests of the first kind start RecordingSetup::run()
 * through drive(), act on the shown panel and wait until the Outcome is done. The others call
 * makeView() and compare the model's area after each gesture. The model counts y upwards from the
 * display's bottom and widgets count it downwards, so the mouse helpers convert. Defaults and
 * permissions are replaced for each test and the permissions are put back afterwards.
 */
#include "Orvixel/recording/RecordingSetup.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/SetupHUD.h"
#include "Orvixel/recording/SetupPanel.h"
#include "Orvixel/recording/SetupView.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/overlay/FakeOverlayHost.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace orvixel::test {
namespace {

using Choice = RecordingSetup::Choice;

// An empty choice alone could mean either cancelled or still running, so done tells them apart.
struct Outcome {
  bool done = false;
  std::optional<Choice> choice;
};

// Runs the setup without blocking the test. A QCoro task starts at once, so the overlay is open
// when this first returns to its caller. The Outcome is written later through the pointer and must
// live until the task has ended. The choice is stored before done, so whoever sees done can read
// it.
QCoro::Task<> drive(QCoro::Task<std::optional<Choice>> task, Outcome* out) {
  out->choice = co_await std::move(task);
  out->done = true;
}

class RecordingSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    previous_ = setPermissions(std::make_unique<FakePermissions>());
  }
  void TearDown() override { setPermissions(std::move(previous_)); }

  // Opens the setup on the second (2x) display over a rectangle that hangs over its right edge.
  SetupView* open(Outcome& outcome) {
    // This display starts at x = 1920 and is 1920 wide, so of the rectangle from 3500 to 4300 only
    // the part up to 3840 remains.
    const OverlayDisplay second = host_.list[1];
    drive(RecordingSetup::run(host_, second, QRectF(3500, 300, 800, 400), hooks()), &outcome);
    SetupPanel* panel = RecordingSetup::panel();
    return panel ? panel->view() : nullptr;
  }

  // Fixed device lists keep the menus the same on every machine: one microphone and no camera.
  RecordingSetupModel::Hooks hooks() {
    RecordingSetupModel::Hooks h;
    h.toast = [](const QString&, const QString&) {};
    h.microphones = [] { return QList<SetupDevice>{{"mic-1", "Desk microphone"}}; };
    h.cameras = [] { return QList<SetupDevice>{}; };
    return h;
  }

  // A model and view on their own, for the mouse and the panel, on a 1920 x 1080 display.
  void makeView(QRectF area, double scale = 1) {
    model_ = std::make_unique<RecordingSetupModel>(
        FakeOverlayHost::display(1, QRectF(0, 0, 1920, 1080), scale), area, hooks());
    view_ = std::make_unique<SetupView>(*model_, QImage());
  }

  // Mouse steps in the model's y-up points.
  QPoint at(QPointF p) const { return QPoint(int(p.x()), int(1080 - p.y())); }
  void press(QPointF p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(view_.get(), button, {}, at(p));
  }
  void dragTo(QPointF p) {
    // Built by hand so that the move carries the held left button, which the view needs to see a
    // drag. sendEvent() delivers it at once, so the area can be checked right after.
    QMouseEvent move(QEvent::MouseMove, at(p), view_->mapToGlobal(at(p)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view_.get(), &move);
  }
  void release(QPointF p) { QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, at(p)); }

  FakeOverlayHost host_;
  std::unique_ptr<Permissions> previous_;
  // Declared before view_, because the view holds a reference to the model and members are
  // destroyed in reverse order.
  std::unique_ptr<RecordingSetupModel> model_;
  std::unique_ptr<SetupView> view_;
};

TEST_F(RecordingSetupTest, KeysAndTheRightButtonAnswerOnceWithTheClippedGlobalArea) {
  // Every case opens its own overlay, and each way of answering must release the input grab and
  // remove the panel. Plain Return and the keypad's Enter choose a video, and Alt turns the answer
  // into a GIF.
  struct Case {
    const char* name;
    std::function<void(SetupView*)> act;
    std::optional<bool> gif;  // none: cancelled
  } cases[] = {
      {"Return", [](SetupView* v) { QTest::keyClick(v, Qt::Key_Return); }, false},
      {"keypad Enter", [](SetupView* v) { QTest::keyClick(v, Qt::Key_Enter, Qt::KeypadModifier); },
       false},
      {"Alt+Return", [](SetupView* v) { QTest::keyClick(v, Qt::Key_Return, Qt::AltModifier); },
       true},
      {"Escape", [](SetupView* v) { QTest::keyClick(v, Qt::Key_Escape); }, std::nullopt},
      {"right button",
       [](SetupView* v) { QTest::mouseClick(v, Qt::RightButton, {}, QPoint(5, 5)); }, std::nullopt},
      {"Record GIF row", [](SetupView* v) { v->hud()->recordGif()->click(); }, true},
      {"Record Video row", [](SetupView* v) { v->hud()->recordVideo()->click(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    SetupView* view = open(outcome);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(host_.activeGrabs(), 1);
    // Sent before the real action, so it also shows that an unrelated key neither answers nor
    // changes the area.
    QTest::keyClick(view, Qt::Key_F);  // a plain F is not the whole-screen command
    EXPECT_FALSE(view->model().isWholeScreen());
    c.act(view);
    ASSERT_TRUE(eventually([&] { return outcome.done; }));
    EXPECT_EQ(RecordingSetup::panel(), nullptr);
    EXPECT_EQ(host_.activeGrabs(), 0);
    if (!c.gif) {
      EXPECT_FALSE(outcome.choice.has_value());
      continue;
    }
    ASSERT_TRUE(outcome.choice.has_value());
    EXPECT_EQ(outcome.choice->gif, *c.gif);
    // Cut at the display's right edge (1920 + 1920) before the overlay opened.
    EXPECT_EQ(outcome.choice->globalRect, QRectF(3500, 300, 340, 400));
  }
}

TEST_F(RecordingSetupTest, WithoutACompositorTheDisplayPictureIsDimmedOutsideTheArea) {
  for (const bool composited : {true, false}) {
    SCOPED_TRACE(composited ? "composited" : "no compositor");
    host_.backdropNeeded = !composited;
    // The host is shared by both rounds, so the counter starts again for each.
    host_.backdrops = 0;
    Outcome outcome;
    SetupView* view = open(outcome);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(RecordingSetup::panel()->testAttribute(Qt::WA_TranslucentBackground), composited);
    EXPECT_EQ(host_.backdrops, composited ? 0 : 1);
    const QImage picture = view->grab().toImage();
    const QColor outside = picture.pixelColor(10, 10);
    // The clipped area covers x from 1580 to 1920 and y from 300 to 700 on this display, so the
    // point (1800, 500) is inside it.
    const QColor inside = picture.pixelColor(1800, 1080 - 500);  // within the clipped area
    if (composited) {
      // With a compositor only a veil of 45 % is painted and the area is left fully clear, so the
      // real screen shows through.
      EXPECT_NEAR(outside.alphaF(), 0.45, 0.02);
      EXPECT_EQ(inside.alpha(), 0);
    } else {
      EXPECT_EQ(outside.alpha(), 255);
      // Without one the window is opaque and paints the captured picture itself. Outside, the same
      // veil leaves 200 x 0.55 = 110 of the red; inside, the colour is unchanged.
      EXPECT_NEAR(outside.red(), 200 * 0.55, 3);
      EXPECT_EQ(inside, QColor(200, 100, 50));
    }
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return outcome.done; }));
  }
}

TEST_F(RecordingSetupTest, CancelClosesTheBubbleAndAnAnswerHandsItOn) {
  defaults().setValue(key::recordCamera, true);
  // The pointers turn null when a panel is destroyed, so the list can be read after the overlay
  // has gone.
  QList<QPointer<FloatingPanel>> bubbles;  // the panel of each bubble made
  for (const bool answer : {false, true}) {
    auto h = hooks();
    h.makeCamera = [&](const QString& id, QPointF corner) {
      auto bubble = std::make_shared<CameraBubble>(id, corner, std::make_unique<FakeCameraFeed>());
      bubbles << bubble->panel();
      return bubble;
    };
    Outcome outcome;
    drive(RecordingSetup::run(host_, host_.list[0], QRectF(100, 100, 600, 400), h), &outcome);
    SetupView* view = RecordingSetup::panel()->view();
    // The bubble comes only after camera access is answered. Without this wait the key could end
    // the setup before there was a bubble to close or hand on.
    ASSERT_TRUE(eventually([&] { return view->model().camera() != nullptr; }));
    QTest::keyClick(view, answer ? Qt::Key_Return : Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return outcome.done; }));
    ASSERT_FALSE(bubbles.isEmpty());
    if (answer) {
      // The choice shares ownership of the bubble, which keeps it alive after the model and the
      // panel are gone.
      ASSERT_TRUE(outcome.choice && outcome.choice->camera);
      EXPECT_TRUE(bubbles.last()->isVisible());  // handed on, still shown
    } else {
      EXPECT_TRUE(bubbles.last().isNull());  // closed and dropped
    }
  }
}

TEST_F(RecordingSetupTest, PressesNearAHandleResizeInsideMoveAndOutsideDraw) {
  makeView(QRectF(400, 300, 800, 400));
  // 9 points from the bottom-left corner (400, 300): a resize of that corner.
  press(QPointF(409, 300));
  // The corner jumps to the pointer and does not keep the 9 points of offset. The opposite corner
  // stays at (1200, 700), so the size becomes 850 x 450.
  dragTo(QPointF(350, 250));
  release(QPointF(350, 250));
  EXPECT_EQ(model_->rect(), QRectF(350, 250, 850, 450));

  // 10 points from that corner, inside: a move, stopped by the display's edge without shrinking.
  press(QPointF(358, 256));
  // The pointer moves 1000 points left and down, but a move keeps the size, so the area stops at
  // (0, 0).
  dragTo(QPointF(358 - 1000, 256 - 1000));
  release(QPointF(0, 0));
  EXPECT_EQ(model_->rect(), QRectF(0, 0, 850, 450));

  // The left edge dragged far right stops 40 points before the right edge.
  press(QPointF(0, 225));
  // The right edge stays at 850, and the minimum width of 40 puts the left edge at 810.
  dragTo(QPointF(1500, 225));
  release(QPointF(1500, 225));
  EXPECT_EQ(model_->rect(), QRectF(810, 0, 40, 450));
}

TEST_F(RecordingSetupTest, ASideHandleWithARatioResizesAboutTheVerticalCentre) {
  makeView(QRectF(400, 300, 800, 450));
  model_->setRatio(16.0 / 9);
  press(QPointF(400, 525));  // the left side's handle
  // The right edge stays at 1200, so the width is 640 and the ratio gives a height of 360. The
  // centre stays at 525, which moves the bottom edge to 525 - 180 = 345.
  dragTo(QPointF(560, 525));
  release(QPointF(560, 525));
  EXPECT_EQ(model_->rect(), QRectF(560, 300 + 45, 640, 360));
}

TEST_F(RecordingSetupTest, DrawingIgnoresTinyDragsGrowsSmallAreasAndFreesTheRatio) {
  makeView(QRectF(400, 300, 800, 400));
  model_->setRatio(1);
  press(QPointF(100, 100));
  // Three points on each axis are too few to begin a new area, so the old one stays. The press
  // outside has already released the ratio, though.
  dragTo(QPointF(103, 103));
  EXPECT_EQ(model_->rect(), QRectF(400, 300, 800, 400));
  EXPECT_FALSE(model_->ratio());
  // The drag spans 20 x 100. The width grows to 40 about its centre at 110, which gives 90, and
  // the height is kept because the ratio is no longer locked.
  dragTo(QPointF(120, 200));
  release(QPointF(120, 200));
  EXPECT_EQ(model_->rect(), QRectF(90, 100, 40, 100));
}

TEST_F(RecordingSetupTest, WholeScreenHasNoHandlesAndCtrlFComesBack) {
  makeView(QRectF(400, 300, 800, 400));
  QTest::keyClick(view_.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(model_->isWholeScreen());
  press(QPointF(0, 0));  // the corner of the whole screen: no handle there, so a move
  // Moving an area as large as the display has no effect, since it is held within the edges.
  dragTo(QPointF(300, 300));
  release(QPointF(300, 300));
  EXPECT_TRUE(model_->isWholeScreen());
  EXPECT_EQ(view_->hud()->wholeScreenButton()->toolTip(), "Back to the area (Ctrl+F)");
  QTest::keyClick(view_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(model_->rect(), QRectF(400, 300, 800, 400));
  EXPECT_EQ(view_->hud()->wholeScreenButton()->toolTip(), "Whole screen (Ctrl+F)");
}

TEST_F(RecordingSetupTest, OptionsPanelGoesInsideBelowAboveOrCentredAndStaysWhereMoved) {
  // The card is centred on the area if it fits inside: 500 + 200 - 165 = 535. Otherwise it goes 16
  // points below, 400 - 16 - 200 = 184, or 16 above, 200 + 16 = 216. If neither side has room it
  // is centred on the display. Origins are bottom-left corners with y up.
  const QSizeF hud(330, 200), view(1920, 1080);
  struct Case {
    QRectF area;
    QPointF origin;
  } cases[] = {
      {QRectF(500, 300, 400, 300), QPointF(535, 350)},  // room inside
      {QRectF(500, 400, 100, 100), QPointF(385, 184)},  // below
      {QRectF(500, 100, 100, 100), QPointF(385, 216)},  // above
      {QRectF(0, 400, 100, 100), QPointF(8, 184)},      // below, kept 8 from the left
      {QRectF(0, 50, 100, 1000), QPointF(795, 440)},    // no room: centred
  };
  for (const Case& c : cases) EXPECT_EQ(SetupView::placeHUD(c.area, hud, view), c.origin);

  makeView(QRectF(400, 300, 800, 400));
  const QRect before = view_->hud()->geometry();
  // The offset counts y upwards while the widget's position counts it downwards, so +20 becomes
  // -20.
  view_->offsetHUD(QSizeF(-30, 20));  // left and up
  EXPECT_EQ(view_->hud()->geometry().topLeft(), before.topLeft() + QPoint(-30, -20));
  const QRect moved = view_->hud()->geometry();
  model_->setSetupSize(300, 200);
  // Once the card has been moved by hand, changes of the area no longer place it.
  EXPECT_EQ(view_->hud()->geometry(), moved);
  view_->offsetHUD(QSizeF(-5000, 5000));  // kept on the display
  EXPECT_EQ(view_->hud()->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(RecordingSetupTest, DraggingTheCardsBackgroundMovesThePanelButAControlDoesNot) {
  makeView(QRectF(400, 300, 800, 400));
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  // The native window exists only after show(), so it is fetched once the view is exposed.
  QWindow* window = view_->windowHandle();
  SetupHUD* hud = view_->hud();
  // Presses go through the window, so each lands on whatever takes it at that point.
  auto drag = [&](QWidget* from, QPoint by) {
    const QPoint start = from->mapTo(view_.get(), from->rect().center());
    // The cursor is set along with each event, so code that reads the global cursor position sees
    // the same point as code that reads the event.
    QCursor::setPos(view_->mapToGlobal(start));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QCursor::setPos(view_->mapToGlobal(start + by));
    QTest::mouseMove(window, start + by);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
  };
  const QPoint before = hud->pos();
  drag(hud->summary(), QPoint(-40, 25));  // the summary line takes no presses
  EXPECT_EQ(hud->pos(), before + QPoint(-40, 25));
  const QPoint moved = hud->pos();
  drag(hud->toggles()[3], QPoint(30, 30));  // a switch takes the press: the panel stays
  EXPECT_EQ(hud->pos(), moved);
}

TEST_F(RecordingSetupTest, SizeFieldsSubmitReadableNumbersAndShowWhatTheAreaTook) {
  model_ = std::make_unique<RecordingSetupModel>(
      FakeOverlayHost::display(1, QRectF(0, 0, 1512, 982), 2), QRectF(100, 100, 640, 360), hooks());
  std::optional<bool> answered;
  model_->finish = [&](std::optional<bool> gif) { answered = gif; };
  view_ = std::make_unique<SetupView>(*model_, QImage());
  view_->show();
  // Keyboard focus works only in an active window, and this test depends on fields gaining and
  // losing it.
  view_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
  SizeField* width = view_->hud()->widthField();
  SizeField* height = view_->hud()->heightField();

  width->setFocus();
  // Selects the old number so that the typed text replaces it and is not added to it.
  width->selectAll();
  QTest::keyClicks(width, "1920");
  QTest::keyClick(width, Qt::Key_Return);
  EXPECT_FALSE(answered.has_value());  // the field's Return is not the setup's
  // The number is in points, and 1920 is cut to the display's width of 1512. The field then shows
  // the width the area really took, not the typed text.
  EXPECT_EQ(model_->rect().width(), 1512);
  EXPECT_EQ(width->text(), "1512");

  for (const char* typed : {"abc", " 800", "nan", "inf"}) {
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, typed);
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(model_->rect().width(), 1512) << typed;
    EXPECT_EQ(width->text(), "1512");
  }

  // Typed but not submitted: discarded when the focus leaves; while it is held, changes of
  // the area leave the typed text alone and the other field follows.
  width->setFocus();
  width->selectAll();
  QTest::keyClicks(width, "700");
  // The area changes while the width field still has the focus, so both behaviours can be seen
  // together.
  model_->setSetupSize(1000, 300);
  EXPECT_EQ(width->text(), "700");
  EXPECT_EQ(height->text(), "300");
  view_->setFocus();
  EXPECT_EQ(width->text(), "1000");
  EXPECT_EQ(model_->rect().width(), 1000);
}

TEST_F(RecordingSetupTest, PanelControlsWriteTheModelAndShowItsState) {
  // Neither this rate nor the microphone below is among the choices offered, so the menus must
  // show no entry as checked.
  defaults().setValue(key::recordFPS, 25);
  defaults().setValue(key::micDeviceID, QStringLiteral("unplugged"));
  makeView(QRectF(400, 300, 800, 400));
  SetupHUD* hud = view_->hud();

  // The six switches, in order, each flipping its stored option.
  const char* keys[] = {key::recordMic,    key::recordSystemAudio, key::recordCamera,
                        key::recordClicks, key::recordKeys,        key::recordCursor};
  ASSERT_EQ(hud->toggles().size(), 6);
  for (int i = 0; i < 6; ++i) {
    // Read from the store each time, so the loop does not rely on the registered defaults. The
    // model's finish is not set, so switching the camera on here creates no bubble.
    const bool before = defaults().boolValue(keys[i]);
    hud->toggles()[i]->click();
    EXPECT_EQ(defaults().boolValue(keys[i]), !before) << keys[i];
    EXPECT_TRUE(hud->toggles()[i]->toolTip().endsWith(before ? ": off" : ": on"));
  }

  QMenu options;
  hud->fillOptionsMenu(options);
  const QList<QAction*> items = options.actions();
  ASSERT_GE(items.size(), 6);
  for (QAction* rate : items[0]->menu()->actions()) EXPECT_FALSE(rate->isChecked());
  items[0]->menu()->actions()[1]->trigger();
  EXPECT_EQ(defaults().intValue(key::recordFPS), 60);
  QMenu* microphones = items[4]->menu();
  QStringList names;
  for (QAction* a : microphones->actions()) {
    names << a->text();  // the section title first
    EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
  }
  EXPECT_EQ(names, (QStringList{"Device", "System default", "Desk microphone"}));
  microphones->actions().at(1)->trigger();  // "System default"
  EXPECT_EQ(defaults().stringValue(key::micDeviceID), "");

  EXPECT_EQ(hud->aspectButton()->toolTip(), "Aspect ratio and sizes");
  QMenu aspect;
  hud->fillAspectMenu(aspect);
  aspect.actions()[0]->trigger();  // Free: nothing to change
  EXPECT_EQ(model_->rect(), QRectF(400, 300, 800, 400));
  aspect.actions()[2]->trigger();  // 16 : 9
  EXPECT_EQ(hud->aspectButton()->toolTip(), "Aspect ratio locked");
  // The height of 400 is kept and the width shrinks to about 711.1, so the new area fits inside
  // the old one. The tolerance allows for snapping to whole points.
  EXPECT_NEAR(model_->rect().width(), 400 * 16 / 9.0, 1);
  EXPECT_EQ(model_->rect().height(), 400);
  EXPECT_EQ(hud->summary()->text(), model_->recordingSummary());
}

}  // namespace
}  // namespace orvixel::test
