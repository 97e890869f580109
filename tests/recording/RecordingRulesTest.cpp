/*
 * Pins down the small pure rules that recording relies on: free space, frame rate, the remembered
 * area, the conversion between global and display coordinates, and the parsing of numbers given as
 * text. They need no fixture, since each takes its input as arguments and returns a value. Most
 * cases sit on a limit or are malformed, because stored settings and typed text can hold anything.
 */
#include "Orvixel/recording/RecordingRules.h"

#include "Orvixel/capture/CaptureDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvixel::recording {
namespace {

TEST(RecordingRulesTest, FreeSpaceNeedsTwoBillionBytesUnlessUnknown) {
  EXPECT_TRUE(hasEnoughSpace(2'000'000'000));
  EXPECT_FALSE(hasEnoughSpace(1'999'999'999));
  EXPECT_FALSE(hasEnoughSpace(0));
  EXPECT_TRUE(hasEnoughSpace(std::nullopt));
  EXPECT_TRUE(hasEnoughSpace(-1));  // the volume could not say
}

TEST(RecordingRulesTest, FrameRateKeepsTheOfferedRatesOnly) {
  // Rates that are offered pass through unchanged; anything else, including text and a missing
  // value, becomes 30.
  for (int fps : {10, 24, 30, 60}) EXPECT_EQ(recordingFPS(fps), fps);
  for (const QVariant& v : {QVariant(25), QVariant(0), QVariant(-30), QVariant("fast"), QVariant()})
    EXPECT_EQ(recordingFPS(v), 30) << v.toString().toStdString();
}

TEST(RecordingRulesTest, RememberedAreaNeedsFiveFiniteNumbersOnAnAttachedDisplay) {
  const std::vector<CaptureScreen> screens{{5, QRectF(0, 0, 800, 600), 1, nullptr}};
  // The stored form is the display number followed by x, y, width and height. storedArea() writes
  // the same form, so the round trip below must give an equal target.
  const QVariantList good{5, 10.0, 20.0, 300.0, 200.0};
  const auto area = rememberedArea(good, screens);
  ASSERT_TRUE(area && area->asArea());
  EXPECT_EQ(area->asArea()->displayID, 5u);
  EXPECT_EQ(area->asArea()->screenFrame, QRectF(0, 0, 800, 600));
  EXPECT_EQ(area->asArea()->globalRect, QRectF(10, 20, 300, 200));
  EXPECT_EQ(rememberedArea(storedArea(5, QRectF(10, 20, 300, 200)), screens), area);

  const double inf = std::numeric_limits<double>::infinity();
  const QVariantList bad[] = {
      {6, 10.0, 20.0, 300.0, 200.0},          // display gone
      {5, 10.0, 20.0, 300.0},                 // four numbers
      {5, 10.0, 20.0, 300.0, 200.0, 1.0},     // six
      {5, "10", 20.0, 300.0, 200.0},          // text is not a number
      {5, std::nan(""), 20.0, 300.0, 200.0},  // not finite
      {5, 10.0, 20.0, inf, 200.0},
      {5.5, 10.0, 20.0, 300.0, 200.0},  // not a whole display number
      {-5, 10.0, 20.0, 300.0, 200.0},
      {5, 10.0, 20.0, 0.0, 200.0},  // empty
  };
  // The entries 5.5 and -5 matter because a careless conversion to an unsigned number could still
  // yield some display.
  for (const QVariantList& stored : bad) EXPECT_FALSE(rememberedArea(stored, screens));
  EXPECT_FALSE(rememberedArea(QVariant("5,10,20,300,200"), screens));
}

TEST(RecordingRulesTest, SetupRectangleBecomesDisplayOrLocalArea) {
  const QRectF frame(100, 0, 800, 600);  // global, y up
  const RecordingTarget whole = targetForRect(3, frame, frame);
  EXPECT_EQ(whole.kind, RecordingTarget::Kind::display);
  EXPECT_EQ(whole.display, 3u);

  // 50 right of the left edge, its top 100 below the top edge.
  const QRectF g(150, 300, 400, 200);
  // Local y runs down from the display's top: 600 - (300 + 200) = 100, and x is 150 - 100 = 50.
  // globalRectOf() undoes this, which needs the display's frame; without one the result is an
  // empty rectangle.
  const RecordingTarget area = targetForRect(3, frame, g);
  ASSERT_EQ(area.kind, RecordingTarget::Kind::area);
  EXPECT_EQ(area.local, QRectF(50, 100, 400, 200));
  EXPECT_EQ(globalRectOf(area, frame), g);
  EXPECT_EQ(globalRectOf(area, std::nullopt), QRectF());
}

TEST(RecordingRulesTest, SelfTestTextsReadStrictly) {
  using V = std::vector<double>;
  EXPECT_EQ(parseAreaNumbers("100,50,640,360"), (V{100, 50, 640, 360}));
  EXPECT_EQ(parseAreaNumbers("100,50,,640,360"), (V{100, 50, 640, 360}));
  EXPECT_EQ(parseAreaNumbers("100,50,640"), (V{100, 50, 640}));
  // Pieces that are not finite numbers are dropped one by one, and " 2" goes because of its
  // leading space. The count is not checked here, so callers must do that themselves.
  EXPECT_EQ(parseAreaNumbers("1.5, 2,x,inf,3"), (V{1.5, 3}));

  // This is the largest 32-bit value; one more is refused instead of wrapping round to 0.
  EXPECT_EQ(parseWindowNumber("4294967295"), 4294967295u);
  EXPECT_EQ(parseWindowNumber("+12"), 12u);
  for (const char* bad : {"", "+", "4294967296", "-1", "12a", " 12", "1.0"})
    EXPECT_FALSE(parseWindowNumber(bad)) << bad;
}

TEST(RecordingRulesTest, DurationTruncatesAndRejectsNonFinite) {
  // 10.0009 s is 10000.9 ms, and the fraction is cut off, not rounded. Converting a non-finite
  // double to an integer is undefined in C++, so those values have to be caught first.
  EXPECT_EQ(durationMs(10.0009), 10000);
  EXPECT_EQ(durationMs(std::nan("")), 0);
  EXPECT_EQ(durationMs(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(durationMs(-1), 0);
}

}  // namespace
}  // namespace orvixel::recording
