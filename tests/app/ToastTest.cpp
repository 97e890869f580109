/*
 * Calls Toast::show and inspects the panel it leaves: position, click-through, timing, the action
 * button and the text limits. Successive toasts reuse one panel, so each test first shows its own
 * toast and relies only on that. Hiding happens through the event loop, so the tests wait for it
 * instead of expecting it when show returns.
 */
#include "Orvixel/core/Toast.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace orvixel {
namespace {

// Null before a panel exists, or if its content is not a ToastView.
ToastView* shownView() {
  return Toast::panel() ? qobject_cast<ToastView*>(Toast::panel()->content()) : nullptr;
}

// Waits up to `ms` for the toast to hide; true when it did.
bool hidesWithin(int ms) {
  // Needs an earlier show, because the panel is used without a null check.
  return QTest::qWaitFor([] { return !Toast::panel()->isVisible(); }, ms);
}

TEST(Toast, SitsCentredEightyPointsAboveTheBottomOfTheVisibleFrame) {
  Toast::show("Link copied");
  FloatingPanel* panel = Toast::panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->isClickThrough());
  EXPECT_EQ(panel->level(), PanelLevel::Status);

  const QRectF visible = visibleFrameOfScreen(screenUnderMouse());
  const QRectF frame = fromQt(QRectF(panel->geometry()));
  EXPECT_NEAR(frame.center().x(), visible.center().x(), 1.0);
  // After fromQt, y counts upward, so the 80 is the gap below the toast.
  EXPECT_NEAR(frame.y(), visible.y() + 80, 1.0);
  EXPECT_EQ(frame.size(), QSizeF(shownView()->sizeHint()));
  EXPECT_EQ(shownView()->detailLabel(), nullptr);
  EXPECT_EQ(shownView()->actionButton(), nullptr);
  EXPECT_FALSE(QGuiApplication::focusWindow() == panel->windowHandle());
}

TEST(Toast, ANewToastReplacesTheShownOneAndGetsItsFullDuration) {
  Toast::show("first", std::nullopt, std::nullopt, 0.15);
  Toast::show("second", std::nullopt, std::nullopt, 0.6);
  EXPECT_EQ(shownView()->titleLabel()->text(), QString("second"));
  // 300 ms lies between the first toast's 150 ms and the second's 600 ms.
  QTest::qWait(300);  // the first toast's hide would have fired by now
  EXPECT_TRUE(Toast::panel()->isVisible());
  EXPECT_TRUE(hidesWithin(2000));
}

TEST(Toast, ZeroDurationHidesOnTheNextTurn) {
  Toast::show("gone", std::nullopt, std::nullopt, 0);
  // Even at zero the hide waits for the event loop, so the panel is still visible here.
  EXPECT_TRUE(Toast::panel()->isVisible());
  EXPECT_TRUE(hidesWithin(500));
}

TEST(Toast, ActionButtonRunsTheHandlerThenHidesAtOnce) {
  int runs = 0;
  // With ten seconds to run, only the click can explain the panel being hidden below.
  Toast::show("Recording failed", QString("Open the log"), Toast::Action{"Show", [&] { ++runs; }},
              10);
  FloatingPanel* panel = Toast::panel();
  EXPECT_FALSE(panel->isClickThrough());
  QPushButton* button = shownView()->actionButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString("Show"));
  button->click();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(panel->isVisible());
  // A following plain toast passes clicks through again.
  Toast::show("plain", std::nullopt, std::nullopt, 10);
  EXPECT_TRUE(panel->isClickThrough());
}

TEST(Toast, LongDetailStaysOnOneLineWithinTheWidthLimit) {
  const QString detail = QString("word ").repeated(200);
  Toast::show(QString("A rather long title ").repeated(10), detail, Toast::Action{"Open", [] {}});
  ToastView* view = shownView();
  ASSERT_NE(view, nullptr);
  EXPECT_LE(view->sizeHint().width(), ToastView::kMaxWidth);
  EXPECT_LE(Toast::panel()->width(), ToastView::kMaxWidth);
  const QLabel* line = view->detailLabel();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->text().contains('\n'));
  // The detail is 200 * 5 = 1000 characters; a shorter label shows it was cut to fit.
  EXPECT_LT(line->text().size(), detail.size());
  EXPECT_TRUE(view->titleLabel()->wordWrap());
}

}  // namespace
}  // namespace orvixel
