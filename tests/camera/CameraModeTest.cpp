// Which of a camera's formats the feed asks for, for the size the pictures are shown at.

#include "platform/camera/CameraMode.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(CameraMode, SmallestLiveUncompressedFormatThatCoversTheBubble) {
  const QList<CameraMode> webcam = {{{1280, 720}, 30, true}, {{640, 480}, 30},  {{320, 240}, 30},
                                    {{160, 120}, 30},        {{1280, 720}, 10}, {{352, 288}, 30},
                                    {{320, 240}, 30, true}};
  struct Case {
    QSize needed;
    int chosen;
  };
  const Case cases[] = {
      {{180, 180}, 2},    // 320 × 240 before its JPEG twin
      {{120, 120}, 3},    //
      {{260, 260}, 5},    // 352 × 288
      {{360, 270}, 1},    // 640 × 480
      {{720, 720}, 0},    // only the JPEG mode at a live rate covers it
      {{2000, 2000}, 0},  // nothing covers it: the largest live one
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseCameraMode(webcam, c.needed), c.chosen) << c.needed.width();
}

TEST(CameraMode, SlowModesOnlyWithoutLiveOnesAndNoModes) {
  const QList<CameraMode> slow = {{{640, 480}, 5}, {{1920, 1080}, 5}};
  EXPECT_EQ(chooseCameraMode(slow, QSize(180, 180)), 0);
  EXPECT_EQ(chooseCameraMode({}, QSize(180, 180)), -1);
  // A live rate beats a closer size.
  const QList<CameraMode> mixed = {{{320, 240}, 15}, {{640, 480}, 30}};
  EXPECT_EQ(chooseCameraMode(mixed, QSize(180, 180)), 1);
}

}  // namespace
}  // namespace orvixel
