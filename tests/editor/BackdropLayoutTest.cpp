#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/ImageFilters.h"
#include "tests/editor/RenderFixtures.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(BackdropLayout, PaddingRatioAndAlignment) {
  test::ScopedEditorDefaults store;
  EffectCache effects;
  EditorDocument doc = test::makeDocument(1000, 600, 2);
  Backdrop b;
  b.padding = 64;
  doc.backdrop = b;
  CanvasLayout layout = backdropCanvasRect(doc, QImage(), effects, true);
  EXPECT_TRUE(sameRect(layout.canvas, {-128, -128, 1256, 856}));
  EXPECT_TRUE(sameRect(layout.image, {0, 0, 1000, 600}));
  EXPECT_TRUE(
      sameRect(backdropCanvasRect(doc, QImage(), effects, false).canvas, {0, 0, 1000, 600}));

  // 400 × 200 without padding, held to 1:1: the added 200 goes below, around or above.
  doc = test::makeDocument(400, 200);
  b.padding = 0;
  b.ratio = 1;
  for (auto [alignment, y] : {std::pair{0, 0.0}, {4, -100.0}, {8, -200.0}, {2, 0.0}}) {
    b.alignment = alignment;
    doc.backdrop = b;
    EXPECT_TRUE(sameRect(backdropCanvasRect(doc, QImage(), effects, true).canvas, {0, y, 400, 400}))
        << alignment;
  }
  // A ratio wider than the canvas widens it to the left for column 2.
  b.ratio = 4;
  b.alignment = 5;
  doc.backdrop = b;
  EXPECT_TRUE(
      sameRect(backdropCanvasRect(doc, QImage(), effects, true).canvas, {-400, 0, 800, 200}));
}

TEST(BackdropLayout, AutoBalanceTrimsUniformMarginsOnly) {
  QImage image = test::uniformImage(100, 80, Qt::white);
  EXPECT_TRUE(sameRect(autoBalanceRect(image, {0, 0, 100, 80}), {0, 0, 100, 80}));  // uniform
  QPainter(&image).fillRect(20, 10, 3, 50, Qt::black);
  EXPECT_TRUE(sameRect(autoBalanceRect(image, {0, 0, 100, 80}), {0, 0, 100, 80}));  // too narrow
  QPainter(&image).fillRect(20, 10, 30, 50, QColor(250, 250, 250));  // within 12: still margin
  QPainter(&image).fillRect(30, 15, 40, 30, Qt::blue);
  EXPECT_TRUE(sameRect(autoBalanceRect(image, {0, 0, 100, 80}), {30, 15, 40, 30}));

  EffectCache effects;
  EXPECT_TRUE(sameRect(trimmedRect(image, {0.5, 0, 99.5, 80}, effects), {30, 15, 40, 30}));
  EXPECT_EQ(effects.miscCount(), 1);
  EXPECT_EQ(cachedEdgeColor(image, {0, 0, 100, 80}, effects), QColor(Qt::white));
  EXPECT_EQ(cachedEdgeColor(image, {500, 500, 10, 10}, effects), QColor(Qt::white));  // none: white
  const auto edge = edgeColor(test::uniformImage(4, 1, QColor(10, 20, 30)), {0, 0, 4, 1});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->red, 10);
  EXPECT_EQ(edge->blue, 30);
}

TEST(BackdropLayout, BlurredFillIsSmallMemoisedAndShaded) {
  EffectCache effects;
  const QImage image = test::patternImage(1200, 300);
  const auto plain = blurredFillImage(image, 0, {0, 0, 1200, 300}, effects);
  const auto dark = blurredFillImage(image, 1, {0, 0, 1200, 300}, effects);
  const auto light = blurredFillImage(image, 2, {0, 0, 1200, 300}, effects);
  ASSERT_TRUE(plain && dark && light);
  EXPECT_EQ(plain->size(), QSize(600, 150));
  auto luma = [](const QImage& i) { return qGray(i.pixel(300, 75)); };
  EXPECT_LT(luma(*dark), luma(*plain));
  EXPECT_GT(luma(*light), luma(*plain));
  EXPECT_EQ(effects.miscCount(), 3);
  EXPECT_FALSE(blurredFillImage(image, 0, {5000, 0, 10, 10}, effects));
  EXPECT_EQ(effects.miscCount(), 3);
}

TEST(ImageFilters, LanczosScalesAndKeepsFlatColour) {
  const auto scaled = lanczosScaled(test::uniformImage(50, 30, QColor(40, 120, 200)), {100, 60});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->size(), QSize(100, 60));
  EXPECT_EQ(scaled->pixelColor(50, 30), QColor(40, 120, 200));
  EXPECT_FALSE(lanczosScaled(QImage(), {10, 10}));
  // A blurred part of a flat image stays flat; a part outside gives none.
  const auto part = blurredPart(test::uniformImage(40, 40, Qt::red), {30, 30, 20, 20}, 5);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), QSize(10, 10));
  EXPECT_EQ(part->pixelColor(9, 9), QColor(Qt::red));
  EXPECT_FALSE(blurredPart(test::uniformImage(40, 40, Qt::red), {50, 50, 5, 5}, 5));
}

}  // namespace
}  // namespace orvixel
