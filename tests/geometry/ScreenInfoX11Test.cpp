#include "platform/geometry/ScreenInfo.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace orvixel {
namespace {

// On a real X server every screen is named by its RandR output.
TEST(ScreenInfoX11, ScreensCarryTheirRandrOutputIds) {
  ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
  ASSERT_FALSE(screenList().empty());
  for (QScreen* screen : screenList()) {
    const DisplayID id = displayIDOfScreen(screen);
    EXPECT_NE(id, 0u) << screen->name().toStdString();
    EXPECT_EQ(screenForDisplay(id), screen);
  }
  const QScreen* primary = screenList().front();
  EXPECT_EQ(frameOfScreen(primary).topLeft(), QPointF(0, 0));
}

// Also with mixed scales (QT_SCREEN_SCALE_FACTORS="DUMMY0=1;DUMMY1=2" on two monitors): each
// frame is the display's pixels over its scale, and its middle maps back to the middle pixel.
TEST(ScreenInfoX11, FramesArePixelsOverScaleAndMapBackToThem) {
  for (QScreen* screen : screenList()) {
    const QRectF frame = frameOfScreen(screen);
    const double scale = scaleOfScreen(screen);
    EXPECT_EQ(frame.size(), QSizeF(screen->geometry().size()));
    const QPointF topLeftPixel = screen->geometry().topLeft();
    const QPointF middlePixel =
        topLeftPixel + QPointF(frame.width() * scale / 2, frame.height() * scale / 2);
    EXPECT_EQ(toXPixels(frame.center()), middlePixel) << screen->name().toStdString();
    EXPECT_EQ(fromXPixels(middlePixel), frame.center());
    EXPECT_EQ(screenAtPoint(frame.center()), screen);
  }
}

}  // namespace
}  // namespace orvixel
