/*
 * Drives a SelectionOverlay through whole selections against a FakeOverlayHost, which supplies
 * displays, pointer, windows and backdrops and counts keyboard grabs. A test calls begin(), which
 * shows the panels and returns a task, then sends synthetic events to one display's view and takes
 * the answer with runTask(). Events and view geometry are local to a display while results are
 * global: display 11 starts at x 0, display 22 at x 1920. Panels are replaced when the displays
 * change, so views are looked up by id again afterwards.
 */
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "tests/overlay/FakeOverlayHost.h"
#include "tests/overlay/OverlayTestEvents.h"
#include "tests/overlay/SelectionPrinting.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

using namespace orvixel;
using namespace orvixel::test;

namespace {

using Clock = SelectionOverlay::Clock;

class SelectionOverlayTest : public ::testing::Test {
 protected:
  // Declared before the overlay that is built on it: members are destroyed in reverse order, so
  // the host outlives the overlay.
  FakeOverlayHost host;
  SelectionOverlay overlay{host};

  // Looked up at each call, because a rebuild replaces the panels. The id must belong to a current
  // display, since panel() yields nothing for one that is gone.
  OverlayView* view(quint32 id) { return overlay.panel(id)->view; }
  OverlayPanel* panelOf(quint32 id) { return overlay.panel(id)->panel; }
  bool anyPanelVisible() {
    for (auto* v : overlay.views())
      if (v->window()->isVisible()) return true;
    return false;
  }
  // With keepOpen the task still ends at the drag, but the panels stay up until close().
  QCoro::Task<SelectionResult> beginArea(bool keepOpen = false) {
    return overlay.begin(SelectionMode::area, Clock::now(), std::nullopt, {}, keepOpen);
  }
  // The third argument turns an area selection into a recording pick; `previous` is the result
  // that Return or Enter answers with.
  QCoro::Task<SelectionResult> beginPick(std::optional<SelectionResult> previous = std::nullopt) {
    return overlay.begin(SelectionMode::area, Clock::now(),
                         SelectionRecordingPick{previous, QStringLiteral("record")});
  }
  // The overlay is closed: panels hidden, keyboard and pointer shape given back.
  void expectClosed() {
    EXPECT_FALSE(overlay.isPending());
    EXPECT_FALSE(overlay.isOpen());
    EXPECT_FALSE(anyPanelVisible());
    EXPECT_FALSE(overlay.cursorPushed());
    EXPECT_EQ(host.activeGrabs(), 0);
  }
};

class FakeInline : public OverlayInline {
 public:
  int keys = 0;
  int finished = 0;
  bool handle = true;
  // Lets a test call back into the overlay from inside finish(), once the call has been counted.
  std::function<void()> onFinish;
  bool keyDown(QKeyEvent*) override {
    ++keys;
    return handle;
  }
  void finish() override {
    ++finished;
    if (onFinish) onFinish();
  }
};

}  // namespace

TEST_F(SelectionOverlayTest, DraggedAreaIsReportedInGlobalPoints) {
  // Global x 2000 is on display 22, which starts at 1920, hence the local x of 80 below.
  host.pointerAt = {2000, 500};
  auto task = beginArea();
  EXPECT_TRUE(overlay.isPending());
  EXPECT_TRUE(panelOf(11)->isVisible());
  EXPECT_TRUE(panelOf(22)->isVisible());
  EXPECT_EQ(host.grabbed, panelOf(22)->windowHandle())
      << "the keyboard goes to the panel under the pointer";
  EXPECT_EQ(view(22)->cursorPoint(), QPointF(80, 500)) << "the pointer is seeded without a move";

  // Display 22 has two pixels per point, so corners snap to half points: 100.3 becomes 100.5 and
  // 250.2 becomes 250. Adding 1920 gives the global x values 2020.5 and 2220.
  drag(view(22), {100.3, 200}, {300, 250.2});
  const SelectionResult result = runTask(std::move(task));
  EXPECT_EQ(result, SelectionResult::area(22, QRectF(1920, 0, 1920, 1080),
                                          QRectF(QPointF(2020.5, 200), QPointF(2220, 250))));
  expectClosed();
}

TEST_F(SelectionOverlayTest, SecondBeginIsCancelledAndTheFirstGoesOn) {
  auto first = beginArea();
  auto second = beginArea();
  EXPECT_TRUE(second.isReady());
  EXPECT_EQ(runTask(std::move(second)), SelectionResult::cancelled());
  EXPECT_TRUE(overlay.isPending());
  drag(view(11), {10, 10}, {60, 60});
  EXPECT_TRUE(runTask(std::move(first)).asArea());
}

TEST_F(SelectionOverlayTest, EscapeAndRightClickCancel) {
  const std::function<void(OverlayView*)> ways[] = {
      [](OverlayView* v) { key(v, Qt::Key_Escape); },
      [](OverlayView* v) {
        // The press alone cancels; no release follows.
        press(v, {50, 50}, Qt::RightButton);
      },
  };
  for (const auto& cancel : ways) {
    auto task = beginArea();
    cancel(view(11));
    EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
    expectClosed();
  }
}

TEST_F(SelectionOverlayTest, KeysQtGivesAnotherOfOurWindowsReachTheGrabbingPanel) {
  QWidget other;
  other.show();
  auto task = beginArea();
  ASSERT_EQ(host.activeGrabs(), 1);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the other widget's window, not to a panel, so the overlay has to pick the key up
  // itself while it holds the grab.
  QApplication::sendEvent(other.windowHandle(), &escape);
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  expectClosed();
}

TEST_F(SelectionOverlayTest, KeepOpenHoldsTheAreaUntilClosed) {
  auto task = beginArea(/*keepOpen=*/true);
  drag(view(11), {10, 10}, {110, 60});
  EXPECT_TRUE(runTask(std::move(task)).asArea());
  EXPECT_TRUE(overlay.isOpen());
  EXPECT_TRUE(panelOf(11)->isVisible());
  EXPECT_TRUE(overlay.cursorPushed());
  EXPECT_EQ(host.activeGrabs(), 1) << "inline annotation keeps the keyboard";
  EXPECT_EQ(view(11)->selection(), QRectF(10, 10, 100, 50)) << "the drawing stays";

  // Selection input is ignored while held open, and so is a new request.
  key(view(11), Qt::Key_Escape);
  drag(view(11), {300, 300}, {400, 400});
  EXPECT_EQ(view(11)->selection(), QRectF(10, 10, 100, 50));
  // Refused although the first task has been answered: the overlay stays occupied until close().
  EXPECT_EQ(runTask(beginArea()), SelectionResult::cancelled());

  overlay.close();
  expectClosed();
  overlay.close();  // a second close gives nothing back twice
  // A second release for the same grab would push releases above grabs.
  EXPECT_EQ(host.releases, host.grabs);
}

TEST_F(SelectionOverlayTest, ClickSelectsNothingExceptInARecordingPick) {
  auto shot = beginArea();
  drag(view(22), {500, 500}, {500.25, 600});  // a quarter point is half a pixel at 2x
  EXPECT_TRUE(overlay.isPending()) << "an area shot waits for a real drag";
  EXPECT_FALSE(view(22)->selection());
  drag(view(22), {500, 500}, {510, 510});
  EXPECT_TRUE(runTask(std::move(shot)).asArea());

  auto pick = beginPick();
  // A button that was already down when the overlay opened is let go: no whole-display answer.
  release(view(22), {500, 500});
  EXPECT_TRUE(overlay.isPending());
  press(view(22), {500, 500});
  release(view(22), {500, 500});
  // A press and release on one spot picks the whole display, so display frame and area are the
  // same rectangle.
  const QRectF frame(1920, 0, 1920, 1080);
  EXPECT_EQ(runTask(std::move(pick)), SelectionResult::area(22, frame, frame));
}

TEST_F(SelectionOverlayTest, ShiftMakesASquareAndSpaceMovesTheSelection) {
  auto task = beginArea();
  OverlayView* v = view(11);
  press(v, {100, 100});
  // The drag spans 60 by 20; Shift raises the shorter side to the longer one.
  dragTo(v, {160, 120}, Qt::ShiftModifier);
  EXPECT_EQ(v->selection(), QRectF(100, 100, 60, 60));
  dragTo(v, {160, 120});
  key(v, Qt::Key_Space);
  // With Space down, the step from (160, 120) to (200, 150) shifts the rectangle by (40, 30),
  // taking its origin from (100, 100) to (140, 130).
  dragTo(v, {200, 150});
  EXPECT_EQ(v->selection(), QRectF(140, 130, 60, 20)) << "the selection travels, its size kept";
  keyUp(v, Qt::Key_Space);
  // Measured from the moved anchor, the size is 250 - 140 = 110 by 150 - 130 = 20.
  dragTo(v, {250, 150});
  EXPECT_EQ(v->selection(), QRectF(140, 130, 110, 20)) << "resizing goes on from the moved anchor";
  release(v, {250, 150});
  EXPECT_EQ(runTask(std::move(task)),
            SelectionResult::area(11, QRectF(0, 0, 1920, 1080), QRectF(140, 130, 110, 20)));
}

TEST_F(SelectionOverlayTest, WindowModeHighlightsOnEveryDisplayAndPicksOnClick) {
  // Spans both displays; frames are top-left based.
  host.windowList = {{7, QRectF(1800, 80, 400, 300), 1}, {8, QRectF(0, 0, 1000, 1000), 1}};
  auto task = overlay.begin(SelectionMode::window, Clock::now());
  // View y runs upwards, so this is 1080 - 1070 = 10 from the top; x 1500 lies between window 8,
  // which ends at 1000, and window 7, which begins at 1800.
  press(view(11), {1500, 1070});  // lies under no window: ignored
  release(view(11), {1500, 1070});
  EXPECT_TRUE(overlay.isPending());

  hover(view(22), {50, 900});  // global (1970, 900) = top-left y 180: window 7
  ASSERT_TRUE(overlay.hovered());
  EXPECT_EQ(overlay.hovered()->id, 7u);
  // Window 7's top-left y of 80 becomes 1080 - 80 - 300 = 700. Each view has its own x origin, so
  // display 22 gets 1800 - 1920 = -120.
  EXPECT_EQ(view(11)->windowHighlight(), QRectF(1800, 700, 400, 300));
  EXPECT_EQ(view(22)->windowHighlight(), QRectF(-120, 700, 400, 300));

  press(view(11), {1850, 900});
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::window(7));
  expectClosed();
}

TEST_F(SelectionOverlayTest, RecordingPickKeys) {
  // Return without a previous result is ignored; Space switches to windows and back.
  host.windowList = {{5, QRectF(0, 0, 500, 500), 1}};
  // This is 180 from the top, inside window 5, so switching to windows can highlight it without a
  // hover event.
  host.pointerAt = {100, 900};
  auto pick = beginPick();
  key(view(11), Qt::Key_Return);
  EXPECT_TRUE(overlay.isPending());
  ASSERT_TRUE(view(11)->hint());
  EXPECT_TRUE(view(11)->hint()->startsWith("Drag to record an area"));
  EXPECT_FALSE(view(22)->hint()) << "the hint shows on the display under the pointer";

  key(view(11), Qt::Key_Space);
  EXPECT_EQ(view(22)->mode(), SelectionMode::window);
  ASSERT_TRUE(overlay.hovered()) << "the window under the pointer lights up at once";
  EXPECT_EQ(overlay.hovered()->id, 5u);
  EXPECT_TRUE(view(11)->hint()->startsWith("Click a window to record it"));
  key(view(11), Qt::Key_Space, Qt::NoModifier, /*autoRepeat=*/true);
  EXPECT_EQ(view(11)->mode(), SelectionMode::window) << "a held Space does not flip back";
  key(view(11), Qt::Key_Escape);
  EXPECT_TRUE(runTask(std::move(pick)).isCancelled());

  // With a previous window, Return answers with it.
  auto again = beginPick(SelectionResult::window(42));
  EXPECT_TRUE(view(11)->hint()->endsWith("\u21A9 last area"));
  // The keypad's Enter works like Return, which was ignored above only for want of a previous
  // result.
  key(view(11), Qt::Key_Enter);
  EXPECT_EQ(runTask(std::move(again)), SelectionResult::window(42));
  expectClosed();
}

TEST_F(SelectionOverlayTest, DisplayChangesCancelAndRebuild) {
  LogCapture log;
  auto task = beginArea();
  OverlayPanel* old = panelOf(11);
  // setDisplays() announces the change, which ends the pending selection and replaces even the
  // panel of display 11.
  host.setDisplays({FakeOverlayHost::display(11, QRectF(0, 0, 1920, 1080), 1)});
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  EXPECT_NE(overlay.panel(11)->panel, old);
  EXPECT_FALSE(overlay.panel(22));
  expectClosed();

  // A change that was not announced is noticed by the next request.
  host.list = {FakeOverlayHost::display(0, QRectF(0, 0, 1280, 800), 1)};
  // Writing host.list directly announces nothing, so begin() has to compare the displays with
  // those the panels were built for.
  auto next = beginArea();
  EXPECT_TRUE(log.contains("overlay: screens changed since panels were built, rebuilding"));
  drag(view(0), {10, 10}, {20, 20});
  const auto result = runTask(std::move(next));
  ASSERT_TRUE(result.asArea());
  EXPECT_EQ(result.asArea()->displayID, 0u) << "a display without an identifier is keyed 0";
}

TEST_F(SelectionOverlayTest, DisplayChangeEndsInlineAnnotation) {
  auto task = beginArea(/*keepOpen=*/true);
  drag(view(11), {10, 10}, {110, 60});
  runTask(std::move(task));
  auto session = std::make_shared<FakeInline>();
  overlay.setInline(session);

  // Keys are offered to the inline annotation before the focused widget sees them.
  QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(panelOf(11)->windowHandle(), &c);
  EXPECT_EQ(session->keys, 1);

  host.setDisplays(FakeOverlayHost::twoDisplays());
  // The session is told to finish and the panels are hidden, but this session has no onFinish that
  // calls close(), so the overlay still counts as open.
  EXPECT_EQ(session->finished, 1);
  EXPECT_TRUE(overlay.isOpen()) << "the caller closes";
  EXPECT_FALSE(anyPanelVisible());
}

TEST_F(SelectionOverlayTest, SelectionAskedForAsInlineAnnotationEndsGetsTheNewPanels) {
  auto held = beginArea(/*keepOpen=*/true);
  drag(view(11), {10, 10}, {110, 60});
  runTask(std::move(held));
  auto session = std::make_shared<FakeInline>();
  std::optional<QCoro::Task<SelectionResult>> next;
  // Re-enters the overlay while it is handling the display change. Closing comes before begin(),
  // since a held-open overlay refuses a new request.
  session->onFinish = [&] {
    overlay.setInline(nullptr);
    overlay.close();
    next.emplace(beginArea());
  };
  overlay.setInline(session);
  // The nested begin() runs inside this call; the new selection must neither be cancelled by the
  // same change nor appear on the old panels.
  host.setDisplays({FakeOverlayHost::display(11, QRectF(0, 0, 1280, 800), 1)});
  ASSERT_TRUE(next);
  EXPECT_TRUE(overlay.isPending());
  EXPECT_TRUE(panelOf(11)->isVisible());
  EXPECT_EQ(view(11)->width(), 1280);
  EXPECT_EQ(host.activeGrabs(), 1);
  key(view(11), Qt::Key_Escape);
  EXPECT_TRUE(runTask(std::move(*next)).isCancelled());
}

TEST_F(SelectionOverlayTest, KeyboardComesBackOnEveryWayOut) {
  // A grab refused at first (a shortcut still held) is retried.
  host.grabSucceeds = false;
  auto task = beginArea();
  EXPECT_FALSE(overlay.keyboardGrabbed());
  host.grabSucceeds = true;
  // Turns the event loop long enough for a retry, with no new request or input.
  QTest::qWait(60);
  EXPECT_TRUE(overlay.keyboardGrabbed());
  key(view(11), Qt::Key_Escape);
  runTask(std::move(task));
  expectClosed();

  // An error while showing the panels cancels and frees the keyboard.
  host.throwOnPointer = true;
  EXPECT_EQ(runTask(beginArea()), SelectionResult::cancelled());
  expectClosed();
  host.throwOnPointer = false;

  // A pointer over no panel's display still leaves the keyboard with one of the panels.
  host.underPointer = FakeOverlayHost::display(99, QRectF(0, 0, 10, 10), 1);
  auto lost = beginArea();
  EXPECT_EQ(host.activeGrabs(), 1);
  key(view(11), Qt::Key_Escape);
  EXPECT_TRUE(runTask(std::move(lost)).isCancelled());
  host.underPointer.reset();

  // Destroying a pending overlay answers and frees the keyboard too.
  auto pending = std::make_unique<SelectionOverlay>(host);
  auto orphan = pending->begin(SelectionMode::area, Clock::now());
  // The task outlives the overlay here, so destruction has to answer it; no later input could.
  pending.reset();
  EXPECT_EQ(runTask(std::move(orphan)), SelectionResult::cancelled());
  EXPECT_EQ(host.activeGrabs(), 0);
}

TEST_F(SelectionOverlayTest, LogsTheDelayOncePerSelection) {
  LogCapture log;
  // Backdating the start by 25 ms puts a floor under the logged delay.
  auto task = overlay.begin(SelectionMode::area, Clock::now() - std::chrono::milliseconds(25));
  key(view(11), Qt::Key_Escape);
  runTask(std::move(task));
  const QStringList lines = log.messages().filter("after hotkey");
  ASSERT_EQ(lines.size(), 1);
  // Accepts 25 to 99 and then three digits or more, so a slow run passes while a value under 25
  // fails.
  EXPECT_TRUE(QRegularExpression("^overlay visible (2[5-9]|[3-9]\\d|\\d{3,}) ms after hotkey$")
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
}

// Pictures taken while the shortcut's keys are down serve the selection that follows soon after,
// once; later ones, or any under a compositing manager, are taken when the selection begins.
TEST_F(SelectionOverlayTest, PrefetchedStillsServeTheNextSelectionOnly) {
  overlay.prefetchBackdrops();
  EXPECT_EQ(host.backdrops, 0) << "a compositing manager shows the screen through the panels";
  host.backdropNeeded = true;
  // The argument's begin() has already run when the body starts, so view(11) is the current view
  // even after a rebuild.
  auto escape = [&](QCoro::Task<SelectionResult> task) {
    key(view(11), Qt::Key_Escape);
    runTask(std::move(task));
  };
  escape(beginArea());  // the panels are rebuilt for a desktop without compositing
  ASSERT_EQ(host.backdrops, 2);

  overlay.prefetchBackdrops();
  EXPECT_EQ(host.backdrops, 4);
  auto task = beginArea();
  EXPECT_EQ(host.backdrops, 4);
  EXPECT_FALSE(view(11)->still().isNull());
  EXPECT_FALSE(view(22)->still().isNull());
  escape(std::move(task));
  // The prefetched pair is spent, so this selection takes one picture per display: 4 + 2 = 6.
  escape(beginArea());
  EXPECT_EQ(host.backdrops, 6) << "used once";

  overlay.prefetchBackdrops();
  // The prefetch brings the count to 8; after this wait the pair has expired, so begin() takes two
  // more, making 10.
  QTest::qWait(1200);
  escape(beginArea());
  EXPECT_EQ(host.backdrops, 10) << "too old to stand for the screen";
}

TEST_F(SelectionOverlayTest, StillsGoUnderTheDimming) {
  QImage frozen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  frozen.fill(Qt::green);
  host.backdropNeeded = true;  // without a compositor, unfrozen displays get a picture
  // Stills are keyed by display id; only display 22 lacks one, so one backdrop is taken, not two.
  auto task = overlay.begin(SelectionMode::area, Clock::now(), std::nullopt, {{11, frozen}});
  EXPECT_EQ(view(11)->still(), frozen);
  EXPECT_FALSE(view(22)->still().isNull());
  EXPECT_EQ(host.backdrops, 1);
  key(view(11), Qt::Key_Escape);
  runTask(std::move(task));
  EXPECT_TRUE(view(11)->still().isNull()) << "closing drops the stills";
}
