/*
 * Checks the overlay's pure geometry and its texts with worked numbers, without a window or a
 * host. Rectangles are in points with y up, so a QRectF's top() is its lower edge on the screen.
 * Most cases use one 1920 x 1080 display and step over its edges, or use a 2x scale, where results
 * must land on half points.
 */
#include "Orvixel/overlay/OverlayGeometry.h"

#include <gtest/gtest.h>

using namespace orvixel;
using namespace orvixel::overlay;

namespace {

const QRectF kBounds(0, 0, 1920, 1080);

struct DragCase {
  const char* name;
  QPointF anchor, cursor;
  bool square;
  double scale;
  std::optional<QRectF> expected;
};

}  // namespace

TEST(OverlayGeometry, DraggedRectangle) {
  // A square takes the longer side of the drag: from (100, 100) to (40, 130) that is 60, laid
  // towards the pointer. Clipping comes after squaring, so a 50 pt square begun at x = 1900 ends
  // up 20 x 50. At 2x each edge is rounded to a half point: 10.3 is 20.6 pixels, which becomes 21,
  // or 10.5 pt.
  const DragCase cases[] = {
      {"plain", {100, 100}, {300, 150}, false, 1, QRectF(100, 100, 200, 50)},
      {"backwards", {300, 150}, {100, 100}, false, 1, QRectF(100, 100, 200, 50)},
      {"square towards the pointer", {100, 100}, {40, 130}, true, 1, QRectF(40, 100, 60, 60)},
      {"stops at the display edge",
       {1800, 1000},
       {2500, 1400},
       false,
       1,
       QRectF(1800, 1000, 120, 80)},
      {"square clipped by the edge", {1900, 100}, {1950, 120}, true, 1, QRectF(1900, 100, 20, 50)},
      {"snapped to half points at 2x",
       {10.3, 10.2},
       {20.1, 20.26},
       false,
       2,
       QRectF(QPointF(10.5, 10), QPointF(20, 20.5))},
      {"a click is an empty rectangle", {50, 50}, {50, 50}, false, 1, QRectF(50, 50, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dragRect(c.anchor, c.cursor, c.square, kBounds, c.scale), c.expected);
  }
  // A drag that never touches the display has no rectangle at all, unlike a click, which has an
  // empty one.
  EXPECT_FALSE(dragRect({-50, -50}, {-10, -10}, false, kBounds, 1)) << "wholly outside";
}

TEST(OverlayGeometry, PixelSizeRoundsHalvesAwayFromZero) {
  // 10.25 pt at 2x is 20.5 pixels, rounded up to 21. At 1x below, 10.25 goes down to 10 and 99.5
  // up to 100.
  EXPECT_EQ(pixelSize(QRectF(0, 0, 10.25, 100.5), 2), QSize(21, 201));
  EXPECT_EQ(pixelSize(QRectF(0, 0, 10.25, 99.5), 1), QSize(10, 100));
  EXPECT_EQ(sizeLabelText(pixelSize(QRectF(0, 0, 100, 50), 2)), QString(" 200 \u00D7 100 "));
}

TEST(OverlayGeometry, SizeLabelStaysOnTheDisplay) {
  const QString text = " 200 \u00D7 100 ";  // 11 characters: 90.5 pt wide
  const QSizeF size = kBounds.size();
  // The label sits 16 pt right of the pointer and 12 pt above it. At x = 1850 it would end at
  // 1956.5, past 1920, so it flips to the left. At y = 1060 it would end at 1090, past 1080, so it
  // drops to 1060 - 12 - 18 = 1030.
  EXPECT_EQ(sizeLabelFrame({500, 500}, text, size), QRectF(516, 512, 90.5, 18));
  EXPECT_EQ(sizeLabelFrame({1850, 500}, text, size), QRectF(1850 - 16 - 90.5, 512, 90.5, 18));
  EXPECT_EQ(sizeLabelFrame({500, 1060}, text, size), QRectF(516, 1060 - 30, 90.5, 18));
}

TEST(OverlayGeometry, GripsAndHandles) {
  const QRectF r(100, 100, 200, 100);
  // The flags of an edge grip run left, right, bottom, top. A point 5 pt outside the rectangle
  // still takes hold of the edge; one 20 pt out does not and moves the whole rectangle.
  struct {
    QPointF p;
    Grip grip;
  } cases[] = {
      {{95, 95}, Grip::edge(true, false, true, false)},     // beyond the bottom-left corner
      {{305, 205}, Grip::edge(false, true, false, true)},   // beyond the top-right corner
      {{95, 150}, Grip::edge(true, false, false, false)},   // left band
      {{200, 205}, Grip::edge(false, false, false, true)},  // top band
      {{200, 150}, Grip::moving()},                         // inside
      {{80, 150}, Grip::moving()},                          // too far out
  };
  for (const auto& c : cases) EXPECT_EQ(gripAt(r, c.p), c.grip) << c.p.x() << "," << c.p.y();

  const auto squares = handleSquares(r);
  ASSERT_EQ(squares.size(), 8u);
  EXPECT_EQ(squares[0].center(), QPointF(95, 95));   // 5 pt outside the corner diagonally
  EXPECT_EQ(squares[4].center(), QPointF(95, 150));  // 5 pt outside the middle of the left side
  EXPECT_EQ(squares[0].size(), QSizeF(7, 7));
}

TEST(OverlayGeometry, InlineReshapeKeepsEightPointsAndTheDisplay) {
  const QRectF r(100, 100, 200, 100);
  const Grip left = Grip::edge(true, false, false, false);
  const Grip topRight = Grip::edge(false, true, false, true);
  // The dragged edge stops 8 pt short of the opposite one: 100 + 500 is held at 300 - 8 = 292. The
  // other edges stay where they were.
  EXPECT_EQ(reshapedRect(left, r, {500, 0}, kBounds, 1), QRectF(292, 100, 8, 100));
  EXPECT_EQ(reshapedRect(left, r, {-500, 0}, kBounds, 1), QRectF(0, 100, 300, 100));
  EXPECT_EQ(reshapedRect(topRight, r, {5000, 5000}, kBounds, 1),
            QRectF(QPointF(100, 100), QPointF(1920, 1080)));
  // A move keeps the size and holds the position instead: x stops at 0 and y at 1080 - 100 = 980.
  EXPECT_EQ(reshapedRect(Grip::moving(), r, {-1000, 2000}, kBounds, 1), QRectF(0, 980, 200, 100));
  // 100.3 pt is 200.6 pixels at 2x, rounded to 201, or 100.5 pt.
  EXPECT_EQ(reshapedRect(Grip::moving(), r, {0.3, 0}, kBounds, 2), QRectF(100.5, 100, 200, 100));
}

TEST(OverlayGeometry, CrosshairAndHint) {
  const auto arms = crossLines({100, 100}, false, kBounds.size());
  ASSERT_EQ(arms.size(), 4u);
  // A short arm is 11 pt long and ends 3 pt from the pointer, which leaves the point itself
  // uncovered.
  EXPECT_EQ(arms[0], QLineF(86, 100, 97, 100));
  const auto full = crossLines({100, 100}, true, kBounds.size());
  EXPECT_EQ(full, (std::vector<QLineF>{QLineF(0, 100, 1920, 100), QLineF(100, 0, 100, 1080)}));

  EXPECT_EQ(hintText(SelectionMode::area, "record", false),
            "Drag to record an area  \u00B7  Click for the whole screen  \u00B7  Space for a "
            "window");
  EXPECT_EQ(hintText(SelectionMode::window, "capture", true),
            "Click a window to capture it  \u00B7  Space for an area  \u00B7  \u21A9 last area");
  // The pill is 40 pt wider than its text and centred: (1920 - 340) / 2 = 790 and (1080 - 44) / 2
  // = 518.
  EXPECT_EQ(hintPillFrame(300, kBounds.size()), QRectF(790, 518, 340, 44));
}
