#include "Orvixel/capture/ScreenInfo.h"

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
  EXPECT_EQ(frameOfScreen(primary).size(), QSizeF(primary->geometry().size()));
}

}  // namespace
}  // namespace orvixel
