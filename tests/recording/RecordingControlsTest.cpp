/*
 * Checks the pure helpers behind the recording bar: where it sits, how the time reads and when the
 * dot dims.
 */
#include "Orvixel/recording/RecordingControls.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

TEST(RecordingControlsTest, BarSitsUnderTheAreaOrInsideItAndKeepsOffTheSides) {
  const QRectF screen(0, 0, 1000, 800);  // global points, y up
  struct Case {
    const char* what;
    QRectF recorded;
    QRectF bar;
  };
  // The bar is 236 x 44, centred on the area and 12 below it: 300 + 200 - 118 = 382 and 400 - 12 -
  // 44 = 344. At 63 only 7 points would remain underneath, so it goes inside, 16 above the area's
  // bottom edge.
  const Case cases[] = {
      {"room below", QRectF(300, 400, 400, 200), QRectF(382, 344, 236, 44)},
      {"bottom edge 63 pt up", QRectF(300, 63, 400, 200), QRectF(382, 79, 236, 44)},
      {"whole screen", screen, QRectF(382, 16, 236, 44)},
      {"centre 126 pt from the left", QRectF(0, 400, 252, 100), QRectF(8, 344, 236, 44)},
      {"centre near the right", QRectF(800, 400, 200, 100), QRectF(756, 344, 236, 44)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordingControls::frameFor(c.recorded, screen), c.bar) << c.what;
  // Narrower than the bar: the right margin wins.
  EXPECT_EQ(RecordingControls::frameFor(QRectF(0, 100, 200, 100), QRectF(0, 0, 200, 400)).x(), -44);
}

TEST(RecordingControlsTest, TimeAndDotFollowTheRecordedTime) {
  EXPECT_EQ(RecordingControls::timeText(59.9), "00:59");
  EXPECT_EQ(RecordingControls::timeText(60), "01:00");
  EXPECT_EQ(RecordingControls::timeText(6000), "100:00");
  EXPECT_EQ(RecordingControls::timeText(-3), "00:00");
  EXPECT_EQ(RecordingControls::dotOpacity(State::recording, 10.2), 1);
  // The dot blinks with the fraction of the recorded second; when paused it stays fully lit.
  EXPECT_EQ(RecordingControls::dotOpacity(State::recording, 10.6), 0.35);
  EXPECT_EQ(RecordingControls::dotOpacity(State::paused, 10.6), 1);
}

}  // namespace
}  // namespace orvixel
