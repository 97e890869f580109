/*
 * Drives overlay views with direct Qt events over a fake desktop and checks what they draw, report
 * and ask of the host. A test begins a selection, sends input to the view of display 11 (1x) or 22
 * (2x), and then reads the view's state or its pixels. The selection's task is kept in the fixture
 * and must be run to its end before another one begins. Inline tests first hold a finished area
 * open and then reshape it.
 */
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "platform/defaults/Defaults.h"
#include "tests/overlay/FakeOverlayHost.h"
#include "tests/overlay/OverlayTestEvents.h"
#include "tests/overlay/SelectionPrinting.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace orvixel;
using namespace orvixel::test;

namespace {

using Clock = SelectionOverlay::Clock;

class OverlayViewTest : public ::testing::Test {
 protected:
  FakeOverlayHost host;
  // Declared after the host it refers to, so it is destroyed first.
  SelectionOverlay overlay{host};
  std::optional<QCoro::Task<SelectionResult>> task;

  ~OverlayViewTest() override {
    overlay.close();
    // The setting is shared by the whole process and would otherwise reach the next test.
    defaults().remove("crosshair");
  }
  OverlayView* view(quint32 id) { return overlay.panel(id)->view; }
  void begin(std::optional<SelectionRecordingPick> pick = std::nullopt,
             SelectionOverlay::Stills stills = {}, bool keepOpen = false) {
    task.emplace(overlay.begin(SelectionMode::area, Clock::now(), pick, stills, keepOpen));
  }
  // Holds an area open on display 11 and puts the view into inline mode on it.
  OverlayView* holdInline(QRectF rect) {
    // With keepOpen the panels stay up after the drag has given its result, so the same view can
    // go on in inline mode.
    begin(std::nullopt, {}, /*keepOpen=*/true);
    drag(view(11), rect.topLeft(), rect.bottomRight());
    runTask(std::move(*task));
    task.reset();
    view(11)->setInlineRect(rect);
    view(11)->redraw();
    return view(11);
  }
};

}  // namespace

TEST_F(OverlayViewTest, DimsAroundAClearSelection) {
  QImage still(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  still.fill(QColor(0, 200, 0));
  begin(std::nullopt, {{11, still}});
  OverlayView* v = view(11);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window()));
  // The button stays down, so the picture is taken in the middle of a drag.
  press(v, {100, 100});
  dragTo(v, {300, 200});
  const QImage shot = v->grab().toImage();
  // View (150, 150) is widget (150, 930): inside the selection, the still shows as it is.
  EXPECT_EQ(QColor(shot.pixel(150, 930)), QColor(0, 200, 0));
  // Outside it, black at 35 % lies over the still.
  EXPECT_NEAR(QColor(shot.pixel(600, 300)).green(), 200 * 0.65, 2);
  EXPECT_EQ(QColor(shot.pixel(600, 300)).red(), 0);
}

// The first frame, drawn straight into the pixels, is the still under the dimming as a copy and a
// blend would give it, edge to edge.
TEST_F(OverlayViewTest, FirstFrameIsTheStillUnderTheDimming) {
  // Each pixel's colour depends on its position, so a picture shifted by a pixel or a missed edge
  // would show in the comparison.
  QImage still(1920, 1080, QImage::Format_RGB32);
  for (int y = 0; y < still.height(); ++y)
    for (int x = 0; x < still.width(); ++x)
      still.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  begin(std::nullopt, {{11, still}});
  OverlayView* v = view(11);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window()));
  // The fake pointer starts at (10, 10) on this display, so a crosshair could otherwise be drawn
  // into the frame.
  QEvent leave(QEvent::Leave);  // no crosshair
  QApplication::sendEvent(v, &leave);
  QImage expected = still.copy();
  // 89 of 255 is the 35 % black of the dimming. The comparison below is exact, so the rounding has
  // to agree too.
  QPainter(&expected).fillRect(expected.rect(), QColor(0, 0, 0, 89));
  QImage shot(still.size(), QImage::Format_RGB32);
  v->render(&shot);
  EXPECT_TRUE(shot == expected);
}

TEST_F(OverlayViewTest, SizeLabelShowsDevicePixels) {
  begin();
  OverlayView* v = view(22);  // the 2x display
  press(v, {100, 100});
  dragTo(v, {200, 150});
  // 100 x 50 pt on the 2x display.
  EXPECT_EQ(v->sizeLabel(), QString(" 200 \u00D7 100 "));
  EXPECT_EQ(v->sizeLabelFrame(), QRectF(216, 162, 90.5, 18));

  // Leaving without a drag takes the crosshair and the label away.
  release(v, {200, 150});
  // The first selection is finished here, so the next begin starts afresh.
  runTask(std::move(*task));
  begin();
  hover(view(22), {500, 500});
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view(22), &leave);
  EXPECT_FALSE(view(22)->cursorPoint());
  EXPECT_FALSE(view(22)->sizeLabel());
}

TEST_F(OverlayViewTest, FullCrosshairOnlyOutsideRecordingPicks) {
  defaults().setValue("crosshair", "always");
  begin();
  EXPECT_TRUE(view(11)->fullCrosshair());
  // Escape ends the first selection. The setting still says "always" for the second one, so only
  // the recording pick can turn the full crosshair off.
  key(view(11), Qt::Key_Escape);
  runTask(std::move(*task));
  begin(SelectionRecordingPick{std::nullopt, "capture"});
  EXPECT_FALSE(view(11)->fullCrosshair());
}

TEST_F(OverlayViewTest, ArrowKeysMoveThePointerByDevicePixels) {
  host.pointerAt = {2000, 500};  // display 22 at 2x: view point (80, 500)
  begin();
  OverlayView* v = view(22);
  // One device pixel is half a point at 2x, so x goes from 80 to 80.5. With Shift a key moves ten
  // pixels, so y goes from 500 to 505.
  key(v, Qt::Key_Right);
  key(v, Qt::Key_Up, Qt::ShiftModifier);
  ASSERT_EQ(host.warps.size(), 2u);
  // Top-left global points: x + 1920, 1080 - y.
  EXPECT_EQ(host.warps[0], QPointF(2000.5, 580));
  EXPECT_EQ(host.warps[1], QPointF(2000.5, 575));
  // The fake host only records a warp and sends no mouse move, so the view must have moved its own
  // point.
  EXPECT_EQ(v->cursorPoint(), QPointF(80.5, 505));

  // During a drag the moving corner follows the keys.
  press(v, {80.5, 505});
  key(v, Qt::Key_Left, Qt::ShiftModifier);
  key(v, Qt::Key_Down, Qt::ShiftModifier);
  // The anchor stays at (80.5, 505) while the other corner goes 5 pt left and 5 pt down.
  EXPECT_EQ(v->selection(), QRectF(75.5, 500, 5, 5));
}

TEST_F(OverlayViewTest, InlineCursorShowsWhatAPressWouldGrab) {
  OverlayView* v = holdInline(QRectF(100, 100, 200, 100));
  struct Case {
    QPointF at;
    Qt::CursorShape shape;
  };
  // Inside the area a press would start a new drag, and far outside it would move the area. With y
  // up, (95, 95) is the lower left corner and (305, 95) the lower right, which have opposite
  // diagonals.
  const Case cases[] = {
      {{150, 150}, Qt::CrossCursor},   {{500, 500}, Qt::OpenHandCursor},
      {{95, 150}, Qt::SizeHorCursor},  {{150, 205}, Qt::SizeVerCursor},
      {{95, 95}, Qt::SizeBDiagCursor}, {{305, 95}, Qt::SizeFDiagCursor},
  };
  for (const Case& c : cases) {
    hover(v, c.at);
    EXPECT_EQ(v->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
  press(v, {500, 500});
  EXPECT_EQ(v->cursor().shape(), Qt::ClosedHandCursor);
  release(v, {500, 500});
}

TEST_F(OverlayViewTest, InlineReshapingKeepsItsBoundsAndReportsTheEnd) {
  OverlayView* v = holdInline(QRectF(100, 100, 200, 100));
  std::vector<std::pair<QRectF, bool>> calls;
  v->setOnReshape([&](const QRectF& r, bool final) { calls.emplace_back(r, final); });

  // The pointer goes 505 pt right, which would put the left edge at 605, past the right one at
  // 300; it is held at 292. It then goes to 495 pt left of the press, and the edge stops at 0. The
  // right edge stays at 300 throughout.
  press(v, {95, 150});  // the left band
  dragTo(v, {600, 150});
  dragTo(v, {-400, 150});
  release(v, {-400, 150});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(QRectF(292, 100, 8, 100), false)) << "never under 8 pt";
  EXPECT_EQ(calls[1], std::make_pair(QRectF(0, 100, 300, 100), false)) << "never off the display";
  EXPECT_EQ(calls[2], std::make_pair(QRectF(0, 100, 300, 100), true));
  EXPECT_EQ(v->inlineRect(), QRectF(0, 100, 300, 100));

  // A move that ends where it began sends no final call.
  calls.clear();
  // 50 pt above the area, too far for an edge, so this drag moves it.
  press(v, {150, 250});
  dragTo(v, {180, 260});
  dragTo(v, {150, 250});
  release(v, {150, 250});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls.back().second);

  // Closing must also end inline mode, so nothing of it is left for the next selection.
  overlay.close();
  EXPECT_FALSE(v->inlineRect());
  EXPECT_FALSE(v->reshape());
}
