/*
 * Checks screen frames, point lookup, display ids and coordinate conversions against three fixed
 * screens. Two systems meet here: the tested functions use points with y going up from the primary
 * screen's bottom left, while Qt counts y down from its top left. With a primary height of 1080, a
 * point converts by y = 1080 - y, and a rectangle also subtracts its height.
 */
#include "platform/geometry/ScreenInfo.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <ostream>

// Readable failures for the geometry types.
void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
// These stay in the global namespace, where the Qt types live, so that GoogleTest finds them by
// argument-dependent lookup.
void PrintTo(const QPointF& p, std::ostream* os) {
  *os << "QPointF(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QSize& s, std::ostream* os) {
  *os << "QSize(" << s.width() << ", " << s.height() << ")";
}

namespace orvixel {
namespace {

QScreen* named(const char* name) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == QLatin1String(name)) return s;
  return nullptr;
}

// The text lives in one static buffer and is overwritten by the next call, so use only one result
// per assertion.
const char* nameOf(QScreen* screen) {
  static QByteArray last;
  last = screen ? screen->name().toUtf8() : QByteArray("none");
  return last.constData();
}

TEST(ScreenInfo, FramesTouchInPointsWithTheOriginAtThePrimaryBottomLeft) {
  ASSERT_EQ(screenList().size(), 3u);
  EXPECT_STREQ(nameOf(screenList().front()), "1-Main");
  EXPECT_EQ(frameOfScreen(named("1-Main")), QRectF(0, 0, 1920, 1080));
  // Its top is level with the primary's, so the bottom lies at 1080 - 1800 = -720.
  EXPECT_EQ(frameOfScreen(named("2-Right2x")), QRectF(1920, -720, 2880, 1800));
  EXPECT_EQ(frameOfScreen(named("3-Below")), QRectF(0, -1080, 1920, 1080));
  EXPECT_EQ(scaleOfScreen(named("2-Right2x")), 2.0);
  EXPECT_EQ(primaryScreenHeight(), 1080.0);
  EXPECT_EQ(visibleFrameOfScreen(named("3-Below")), QRectF(0, -1080, 1920, 1080));
}

TEST(ScreenInfo, PointTestOwnsSharedEdgesAsTheSystemDoes) {
  struct Case {
    QPointF point;
    const char* screen;
  };
  // Left and top edges belong to a screen, right and bottom edges to its neighbour. The point
  // (3000, -800) lies under the right-hand screen, whose bottom is -720, and so falls back to the
  // primary.
  const std::vector<Case> cases = {
      {{1919.5, 500}, "1-Main"}, {{1920, 500}, "2-Right2x"},  // side by side: the right-hand screen
      {{100, 0}, "3-Below"},                                  // stacked: the lower screen
      {{100, 1080}, "1-Main"},                                // the top edge belongs to the screen
      {{0, 1}, "1-Main"},                                     // the left edge too
      {{-5, 500}, "1-Main"},                                  // outside every screen: the primary
      {{3000, -800}, "1-Main"},  {{4799, -719}, "2-Right2x"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(nameOf(screenAtPoint(c.point)), c.screen) << c.point.x() << "," << c.point.y();
}

TEST(ScreenInfo, DisplayIdsRoundTripAndUnknownIdsFindNoScreen) {
  for (QScreen* screen : screenList()) {
    const DisplayID id = displayIDOfScreen(screen);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(screenForDisplay(id), screen);
  }
  // Zero stands for no screen in both directions, which is why real screens must not get it.
  EXPECT_EQ(displayIDOfScreen(nullptr), 0u);
  EXPECT_EQ(screenForDisplay(0), nullptr);
  EXPECT_EQ(screenForDisplay(4242), nullptr);
}

TEST(ScreenInfo, PixelSizeRoundsHalvesAwayFromZero) {
  struct Case {
    QRectF rect;
    double scale;
    QSize expected;
  };
  // Width and height are scaled and rounded apart: 10.25 at 2 is 20.5 and gives 21. A negative
  // -20.25 gives -40.5, then 41 as a size, and a height of 0.4 may vanish to 0.
  const std::vector<Case> cases = {
      {QRectF(0, 0, 100.5, 10), 2, QSize(201, 20)},  {QRectF(0, 0, 10.25, 10.25), 2, QSize(21, 21)},
      {QRectF(0, 0, 10.25, 1), 1, QSize(10, 1)},     {QRectF(0, 0, 99.5, 0.4), 1, QSize(100, 0)},
      {QRectF(50, 50, -20.25, -4), 2, QSize(41, 8)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pixelSizeOfRect(c.rect, c.scale), c.expected)
        << c.rect.width() << "x" << c.rect.height() << " at " << c.scale;
}

TEST(ScreenInfo, ConversionsBetweenSpacesAgree) {
  // A point 100 points right of and 50 below the Retina screen's top-left.
  const QPointF global(2020, 1030);
  EXPECT_EQ(toQt(global), QPointF(2020, 50));
  EXPECT_EQ(fromQt(QPointF(2020, 50)), global);
  // Only the offset within the screen is scaled; its origin at 1920 stays.
  EXPECT_EQ(toXPixels(global), QPointF(1920 + 200, 100));
  EXPECT_EQ(fromXPixels(QPointF(2120, 100)), global);
  // On the screen below the primary.
  EXPECT_EQ(toQt(QPointF(10, -10)), QPointF(10, 1090));
  EXPECT_EQ(fromQt(QPointF(10, 1090)), QPointF(10, -10));

  const QRectF area(2020, 930, 200, 100);  // y is the bottom edge
  // The top edge is 930 + 100 = 1030, so y becomes 1080 - 1030 = 50.
  EXPECT_EQ(toQt(area), QRectF(2020, 50, 200, 100));
  EXPECT_EQ(fromQt(QRectF(2020, 50, 200, 100)), area);
  EXPECT_EQ(toDisplayLocal(area, named("2-Right2x")), QRectF(100, 50, 200, 100));
  EXPECT_EQ(fromDisplayLocal(QRectF(100, 50, 200, 100), named("2-Right2x")), area);
  EXPECT_EQ(toTopDown(area), QRectF(2020, 50, 200, 100));
  EXPECT_EQ(fromTopDown(toTopDown(area)), area);
  EXPECT_EQ(toTopDown(QPointF(5, 1000)), QPointF(5, 80));
}

TEST(ScreenInfo, ScreenUnderMouseFollowsThePointer) {
  QCursor::setPos(2000, 100);
  EXPECT_STREQ(nameOf(screenUnderMouse()), "2-Right2x");
  QCursor::setPos(100, 1500);
  EXPECT_STREQ(nameOf(screenUnderMouse()), "3-Below");
  // The cursor is set in Qt's coordinates, so y = 1500 reads back as 1080 - 1500 = -420.
  EXPECT_EQ(mouseLocation(), QPointF(100, -420));
}

}  // namespace
}  // namespace orvixel
