#include "Orvixel/core/Toast.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace orvixel {
namespace {

// On every screen in turn (two with TESTENV_X=dummy): the toast follows the pointer and sits
// centred 80 points above the bottom of that screen's work area, without taking the focus.
TEST(ToastX11, ShowsOnTheScreenUnderThePointerWithoutTakingFocus) {
  ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
  if (qEnvironmentVariable("TESTENV_X") == "dummy") {
    ASSERT_EQ(screenList().size(), 2) << "the two-monitor desktop shows one";
  }
  for (QScreen* screen : screenList()) {
    const QRect g = screen->geometry();
    QCursor::setPos(g.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenUnderMouse() == screen; }, 2000));

    Toast::show(QStringLiteral("Link copied"), std::nullopt, std::nullopt, 10);
    FloatingPanel* panel = Toast::panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRectF visible = visibleFrameOfScreen(screen);
    const QRectF frame = fromQt(QRectF(panel->geometry()));
    EXPECT_NEAR(frame.center().x(), visible.center().x(), 1.0) << screen->name().toStdString();
    EXPECT_NEAR(frame.y(), visible.y() + 80, 1.0) << screen->name().toStdString();
    EXPECT_TRUE(screen->geometry().contains(panel->geometry().center()));
    EXPECT_NE(QGuiApplication::focusWindow(), panel->windowHandle());
  }
  Toast::panel()->orderOut();
}

}  // namespace
}  // namespace orvixel
