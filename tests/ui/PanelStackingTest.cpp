/*
 * Checks panel stacking, shaping and click-through on a real X desktop. Stacking is read back from
 * the X server rather than from the panels' own records, and clicks are made with xdotool, so the
 * window manager and server take part in each result. Because they act asynchronously, the tests
 * wait for exposure first and then poll for the expected state.
 */
#include "platform/ui/FloatingPanel.h"
#include "tests/support/X11Probe.h"
#include "tests/support/XdoTool.h"

#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace orvixel {
namespace {

// Positions of `windows` among the root's children as the X server stacks them (bottom first), or
// -1. Managed windows count by their frame.
QList<qsizetype> positions(const QList<QWidget*>& windows) {
  // One snapshot serves all the windows, so their positions can be compared with each other.
  const QList<WId> stack = test::serverStacking();
  QList<qsizetype> out;
  for (QWidget* w : windows) out << stack.indexOf(test::topLevelOf(w->winId()));
  return out;
}

// Positions must be found and strictly rising. {2, 5, 9} passes, since unrelated windows may lie
// between; {5, 2, 9} fails, and so does any -1.
bool stackedBottomToTop(const QList<QWidget*>& windows) {
  const auto pos = positions(windows);
  for (qsizetype i = 0; i < pos.size(); ++i) {
    if (pos[i] < 0) return false;
    if (i > 0 && pos[i] <= pos[i - 1]) return false;
  }
  return true;
}

// Panels are 200 wide and share one row, so the x values used here make neighbours overlap.
std::unique_ptr<FloatingPanel> makePanel(PanelLevel level, int x) {
  auto panel = std::make_unique<FloatingPanel>(level);
  panel->setGeometry(x, 100, 200, 120);
  return panel;
}

// Panels come front in an order that differs from their levels, so the expected result can only
// come from ranking by level. The ordinary window has no level and belongs above the desktop cover
// but below the other panels.
TEST(PanelStacking, PanelsStackByLevelWhateverOrderTheyComeFrontIn) {
  QWidget ordinary;  // an ordinary window of ours, shown last so it has the focus
  ordinary.setGeometry(50, 50, 500, 400);
  auto toast = makePanel(PanelLevel::Status, 100);
  auto cardsA = makePanel(PanelLevel::Floating, 150);
  auto cardsB = makePanel(PanelLevel::Floating, 200);
  auto cover = makePanel(PanelLevel::DesktopCover, 0);
  auto overlay = makePanel(PanelLevel::Overlay, 250);

  toast->orderFront();
  overlay->orderFront();
  cardsA->orderFront();
  cover->orderFront();
  cardsB->orderFront();
  ordinary.show();
  ordinary.activateWindow();
  // The casts give the list a single element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(toast.get()), static_cast<QWidget*>(overlay.get()),
                     static_cast<QWidget*>(cardsA.get()), static_cast<QWidget*>(cover.get()),
                     static_cast<QWidget*>(cardsB.get()), &ordinary})
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

  const QList<QWidget*> expected{cover.get(),  &ordinary,   cardsA.get(),
                                 cardsB.get(), toast.get(), overlay.get()};
  // The condition is evaluated afresh on each try. The positions in the message are read again
  // after a failure, so they may be newer than the ones that failed.
  EXPECT_TRUE(test::eventually([&] { return stackedBottomToTop(expected); }))
      << "positions: " << ::testing::PrintToString(positions(expected));

  // Ordering a panel front again raises it within its level only.
  cardsA->orderFront();
  // Only the two cards swap places compared with the first order.
  const QList<QWidget*> after{cover.get(),  &ordinary,   cardsB.get(),
                              cardsA.get(), toast.get(), overlay.get()};
  EXPECT_TRUE(test::eventually([&] { return stackedBottomToTop(after); }))
      << "positions: " << ::testing::PrintToString(positions(after));
  // The panels' own record must agree with the server; the ordinary window is no panel and so is
  // absent from it.
  EXPECT_EQ(
      FloatingPanel::stackingOrder(),
      (QList<FloatingPanel*>{cover.get(), cardsB.get(), cardsA.get(), toast.get(), overlay.get()}));
  EXPECT_FALSE(toast->isActiveWindow());
}

// The level is changed without another orderFront, so setLevel alone has to move the panel from
// below the Status one to above it.
TEST(PanelStacking, ALevelChangeRestacksAVisiblePanel) {
  auto low = makePanel(PanelLevel::Floating, 100);
  auto high = makePanel(PanelLevel::Status, 150);
  high->orderFront();
  low->orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(low.get()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(high.get()));
  EXPECT_TRUE(test::eventually([&] { return stackedBottomToTop({low.get(), high.get()}); }));
  low->setLevel(PanelLevel::Overlay);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(low.get()));
  EXPECT_TRUE(test::eventually([&] { return stackedBottomToTop({high.get(), low.get()}); }));
}

TEST(PanelStacking, WithoutACompositorPanelsAreShapedToTheirOutline) {
  // Fatal, because with a compositor the panel would be translucent and the mask checks below
  // would not apply.
  ASSERT_FALSE(FloatingPanel::compositorRunning());  // the test desktop runs none
  auto panel = makePanel(PanelLevel::Status, 100);
  panel->setCornerRadius(12);
  panel->orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  const QRegion mask = panel->mask();
  EXPECT_FALSE(mask.isEmpty());
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));    // the rounded corner is cut away
  // The panel is 200 by 120, so this point is its centre.
  EXPECT_TRUE(mask.contains(QPoint(100, 60)));  // the middle is kept
  EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
}

// Counts the mouse presses a widget receives.
class PressCounter : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A second click at the same spot soon after arrives as a double click.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
      ++presses;
    // Returning false lets the event go on to the widget, so counting doesn't change how it
    // behaves.
    return false;
  }
};

// Moves the real pointer and clicks the left button, so the X server decides which window gets the
// press.
testing::AssertionResult clickAt(const QPoint& global) {
  return test::xdotool(
      {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

// Clicks the same point twice, before and after click-through is switched off, and expects the
// press to move from the window below to the panel.
TEST(PanelStacking, ClickThroughPanelsLetClicksReachTheWindowBelow) {
  QWidget below;
  below.setGeometry(300, 300, 400, 300);
  PressCounter belowPresses, panelPresses;
  below.installEventFilter(&belowPresses);
  below.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
  auto panel = makePanel(PanelLevel::Status, 400);
  // makePanel puts it at y 100, clear of the window below; here it lies wholly over that window.
  panel->move(400, 350);
  panel->installEventFilter(&panelPresses);
  panel->setClickThrough(true);
  panel->orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  QTest::qWait(200);

  // Comes to (499, 409), which is inside both windows.
  const QPoint middle = panel->geometry().center();
  ASSERT_TRUE(clickAt(middle));
  EXPECT_TRUE(test::eventually([&] { return belowPresses.presses == 1; }));
  // Checked after the press below has arrived, so the click has already been delivered.
  EXPECT_EQ(panelPresses.presses, 0);

  // Switched while shown (a toast that gains an action button).
  panel->setClickThrough(false);
  QTest::qWait(100);

  ASSERT_TRUE(clickAt(middle));
  EXPECT_TRUE(test::eventually([&] { return panelPresses.presses == 1; }));
  // Still the one press from the first click, so the second didn't reach both windows.
  EXPECT_EQ(belowPresses.presses, 1);
}

}  // namespace
}  // namespace orvixel
