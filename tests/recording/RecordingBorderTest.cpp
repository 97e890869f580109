/*
 * Shows the recording border around a rectangle on the first screen and checks the panels it is
 * made of, then checks where the dimming veil would go. The fixture puts empty in-memory defaults
 * in place for each test and restores the previous ones, so stored settings neither affect the
 * outcome nor get changed.
 */
#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/RecordingBorder.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace orvixel {
namespace {

class RecordingBorderTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = setDefaults(std::make_unique<MemoryDefaults>()); }
  void TearDown() override { setDefaults(std::move(previous_)); }
  std::unique_ptr<Defaults> previous_;
};

TEST_F(RecordingBorderTest, FrameLiesOutsideTheRectangleAndTakesNoClicks) {
  const QRectF screen = frameOfScreen(screenList().front());
  const QRectF area(screen.x() + 100, screen.y() + 120, 300, 200);
  RecordingBorder border;
  border.show(area);
  const QList<FloatingPanel*> panels = border.framePanels();
  ASSERT_EQ(panels.size(), 4);
  // The area is in global points and the panels in Qt's coordinates, so it is converted first and
  // widened to whole pixels before the two are compared.
  const QRect inner = toQt(area).toAlignedRect();
  QRegion covered;
  for (FloatingPanel* panel : panels) {
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isClickThrough());
    EXPECT_FALSE(panel->geometry().intersects(inner));
    // Collected as one region, the panels must equal 306x206 less the inner 300x200, corners
    // included, with no pixel missing or extra.
    covered += panel->geometry();
  }
  // Together they make the 3-point band all around.
  EXPECT_EQ(covered, QRegion(inner.adjusted(-3, -3, 3, 3)) - QRegion(inner));
  EXPECT_EQ(border.veilPanel(), nullptr);  // recordDim is off

  border.hide();
  EXPECT_TRUE(border.framePanels().isEmpty());
  border.hide();  // a second hide does nothing
}

TEST_F(RecordingBorderTest, VeilGoesOnTheFirstScreenTheRectangleTouches) {
  const QRectF screen = frameOfScreen(screenList().front());
  const QRectF inside(screen.x() + 10, screen.y() + 10, 50, 50);
  const auto veil = RecordingBorder::veilFor(inside);
  ASSERT_TRUE(veil);
  EXPECT_EQ(veil->screen, screen);
  // The hole stays in global coordinates and is not moved relative to the screen. A rectangle that
  // touches no screen gets no veil.
  EXPECT_EQ(veil->hole, inside);
  EXPECT_FALSE(RecordingBorder::veilFor(QRectF(-1e6, -1e6, 10, 10)));
}

}  // namespace
}  // namespace orvixel
