/*
 * Renders small documents over known base images and checks single pixels, sizes and cache counts.
 * Most tests build a document, add annotations or a backdrop, then go through renderToImage; those
 * that check skipping, framing or painter state call drawDocument with their own painter. Expected
 * coordinates follow from the geometry: an output point is the image point minus the canvas
 * origin, plus the padding when there is a backdrop. The later tests measure bounds and text
 * attributes without drawing and fill an effect cache until it empties.
 */
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/Renderer.h"
#include "tests/editor/RenderFixtures.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::makeAnnotation;

// Only colour and stroke width are set; the other fields keep the defaults of Style, so a test
// that needs a filled shape sets that itself.
Style styled(Rgba color, double width = 4) {
  Style s;
  s.color = color;
  s.strokeWidth = width;
  return s;
}

class RendererTest : public ::testing::Test {
 protected:
  // Shadows are off from the start, since one would tint the pixels around a shape that tests
  // compare exactly. The shadow test turns them on itself.
  RendererTest() { files_.store->setValue(key::annShadow, false); }

  // Each call gets a fresh effect cache, so a second render after a changed preference or backdrop
  // cannot reuse an effect from the first. A failed render is recorded and gives a null image, so
  // the test goes on without dereferencing an empty result.
  QImage render(const EditorDocument& doc, const QImage& base) {
    EffectCache effects;
    auto image = renderToImage(doc, base, effects);
    EXPECT_TRUE(image);
    return image.value_or(QImage());
  }

  test::EditorFilesFixture files_;
  QImage base_ = test::patternImage(100, 80);
};

// The block counts fit blocks of 12 pixels at scale 1 and 24 at scale 2, with a partial block at
// the edge counted as one: 100 / 12 rounds up to 9 and 40 / 12 to 4, while 100 / 24 gives 5 and 40
// / 24 gives 2.
TEST_F(RendererTest, PixelationBlocksFollowScaleAndIdentifier) {
  const QImage image = test::patternImage(200, 100);
  const QUuid id = QUuid::createUuid();
  const auto one = pixelateRegion(image, id, QRect(10, 10, 100, 40), 1);
  const auto two = pixelateRegion(image, id, QRect(10, 10, 100, 40), 2);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->size(), QSize(9, 4));
  EXPECT_EQ(two->size(), QSize(5, 2));
  // The jitter depends on the identifier: the same one must repeat the result exactly, so that
  // blocks don't flicker between renders, while a new one changes it.
  EXPECT_EQ(*pixelateRegion(image, id, QRect(10, 10, 100, 40), 1), *one);
  EXPECT_NE(*pixelateRegion(image, QUuid::createUuid(), QRect(10, 10, 100, 40), 1), *one);
  // Each block is its mean within the jitter of ±20, opaque.
  const QImage flat = test::uniformImage(50, 50, QColor(100, 150, 200));
  const auto blocks = pixelateRegion(flat, id, QRect(0, 0, 50, 50), 1);
  for (int y = 0; y < blocks->height(); ++y)
    for (int x = 0; x < blocks->width(); ++x) {
      const QColor c = blocks->pixelColor(x, y);
      EXPECT_NEAR(c.red(), 100, 20);
      // The difference stays exactly 150 - 100 however large the jitter is, which separate jitters
      // per channel would break.
      EXPECT_EQ(c.green() - c.red(), 50);  // one jitter for all three channels
      EXPECT_EQ(c.alpha(), 255);
    }
}

TEST_F(RendererTest, BlurOutsideTheImageDrawsAndCachesNothing) {
  EditorDocument doc = test::makeDocument(100, 80);
  doc.annotations.push_back(makeAnnotation(kind::Blur{{200, 200, 30, 30}}));
  // Both renders share this cache, so its count shows what each added: nothing for the blur
  // outside, one effect for the overlapping one.
  EffectCache effects;
  const auto image = renderToImage(doc, base_, effects);
  EXPECT_TRUE(test::samePixels(*image, base_));
  EXPECT_EQ(effects.effectCount(), 0);

  // Half over the image: only the overlap changes.
  doc.annotations[0].kind = kind::Blur{{80, 20, 40, 40}};
  const QImage half = *renderToImage(doc, base_, effects);
  EXPECT_EQ(effects.effectCount(), 1);
  // The blur spans x from 80 to 120 and the image ends at 100, so x = 90 lies in the overlap and x
  // = 70 left of it.
  EXPECT_NE(half.pixelColor(90, 30), base_.pixelColor(90, 30));
  EXPECT_EQ(half.pixelColor(70, 30), base_.pixelColor(70, 30));
}

TEST_F(RendererTest, SkippedAnnotationIsLeftOutAndShortArrowsDrawNothing) {
  EditorDocument doc = test::makeDocument(100, 80);
  doc.annotations = {makeAnnotation(kind::Rect{{10, 10, 20, 20}}, styled({0, 0, 1, 1})),
                     makeAnnotation(kind::Arrow{{50, 50}, {50.3, 50.3}}, styled({1, 0, 0, 1}))};
  // The pixel checked at (20, 20) is the middle of the rectangle, which a 4 wide outline would not
  // reach.
  doc.annotations[0].style.filled = true;
  QImage drawn(100, 80, QImage::Format_RGBA8888_Premultiplied), skipped = drawn;
  // Both pairs need the same type for the list to be deduced, hence the explicit empty optional.
  // The painter ends with each pass, before the pixels are read.
  for (auto [image, skip] : {std::pair{&drawn, std::optional<QUuid>()},
                             std::pair{&skipped, std::optional(doc.annotations[0].id)}}) {
    image->fill(Qt::transparent);
    QPainter p(image);
    EffectCache effects;
    drawDocument(doc, base_, p, effects, skip, true);
  }
  // The arrow is about 0.42 long, from (50, 50) to (50.3, 50.3), too short to draw anything even
  // with a stroke of 4.
  EXPECT_EQ(drawn.pixelColor(20, 20), QColor(0, 0, 255));
  EXPECT_EQ(skipped.pixelColor(20, 20), base_.pixelColor(20, 20));
  EXPECT_EQ(skipped.pixelColor(50, 50), base_.pixelColor(50, 50));  // no head, no shaft
}

TEST_F(RendererTest, ObjectShadowsOnlyWhereTheyBelong) {
  const QImage white = test::uniformImage(100, 100, Qt::white);
  EditorDocument doc = test::makeDocument(100, 100);
  doc.annotations = {makeAnnotation(kind::Rect{{10, 10, 20, 20}}, styled({0, 0, 1, 1})),
                     makeAnnotation(kind::Highlight{{60, 10, 20, 20}}, styled({1, 0.9, 0, 1}))};
  doc.annotations[0].style.filled = true;
  const QImage plain = render(doc, white);
  // The plain render has to come before this, as the preference is read from the store and not
  // from the document.
  files_.store->setValue(key::annShadow, true);
  const QImage shadowed = render(doc, white);
  // Below the rectangle the shadow darkens the white; below the highlight nothing does.
  EXPECT_EQ(plain.pixelColor(20, 32), QColor(Qt::white));
  // Both shapes end at y = 30, so y = 32 is just below them. The red channel of white is 255, and
  // anything under 250 counts as darkened.
  EXPECT_LT(shadowed.pixelColor(20, 32).red(), 250);
  EXPECT_EQ(shadowed.pixelColor(70, 32), QColor(Qt::white));
  EXPECT_EQ(shadowed.pixelColor(70, 20), plain.pixelColor(70, 20));
}

TEST_F(RendererTest, GradientIndexIsClamped) {
  EditorDocument doc = test::makeDocument(100, 80);
  Backdrop b;
  auto withIndex = [&](int index) {
    b.fill = fill::Gradient{index};
    doc.backdrop = b;
    return render(doc, base_);
  };
  // Indices run from 0 to 19, and those outside take the nearest end: -3 draws as 0 and 25 as 19.
  EXPECT_EQ(withIndex(-3), withIndex(0));
  EXPECT_EQ(withIndex(25), withIndex(19));
  EXPECT_NE(withIndex(0), withIndex(19));
  // The start colour at the top-left corner, the end at the bottom-right.
  const QImage g = withIndex(1);
  EXPECT_NEAR(g.pixelColor(0, 0).red(), 102, 3);
  EXPECT_NEAR(g.pixelColor(g.width() - 1, g.height() - 1).blue(), 162, 3);
}

TEST_F(RendererTest, AnnotationsStayOnThePlateAndThePainterIsLeftAsItWas) {
  EditorDocument doc = test::makeDocument(100, 80);
  Backdrop b;
  b.fill = fill::Color{{0, 1, 0, 1}};
  b.padding = 20;
  // Without a shadow the padding shows the pure fill, so it can be compared exactly.
  b.shadow = 0;
  doc.backdrop = b;
  doc.crop = QRectF(10, 10, 60, 40);
  // Reaches past the crop into the padding.
  Annotation bar = makeAnnotation(kind::Rect{{0, 20, 100, 10}}, styled({0, 0, 1, 1}));
  bar.style.filled = true;
  doc.annotations = {bar};

  QImage image(100, 80, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The painter gets a shifted origin and a clip of its own first; with default state, a reset
  // instead of a restore would go unnoticed.
  p.translate(10, 10);
  p.setClipRect(QRectF(-10, -10, 200, 200));
  const QTransform transform = p.transform();
  const QRegion clip = p.clipRegion();
  EffectCache effects;
  drawDocument(doc, base_, p, effects, std::nullopt, true);
  EXPECT_EQ(p.transform(), transform);
  EXPECT_EQ(p.clipRegion(), clip);
  p.end();

  const QImage framed = render(doc, base_);
  EXPECT_EQ(framed.size(), QSize(100, 80));                 // 60 × 40 plus 20 on each side
  EXPECT_EQ(framed.pixelColor(5, 35), QColor(0, 255, 0));   // padding: fill, not the bar
  EXPECT_EQ(framed.pixelColor(40, 35), QColor(0, 0, 255));  // on the plate: the bar
  // Output (40, 50) is 20 past the padding on x and 30 on y; adding the crop origin of 10 gives
  // image point (30, 40).
  EXPECT_EQ(framed.pixelColor(40, 50), base_.pixelColor(30, 40));
}

TEST_F(RendererTest, WithoutFramingTheWholeImageAndNoBackdrop) {
  EditorDocument doc = test::makeDocument(100, 80);
  doc.crop = QRectF(10, 10, 20, 20);
  doc.backdrop = Backdrop{};
  QImage image(100, 80, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  EffectCache effects;
  // With the last argument false, crop and backdrop are both ignored and the base image is drawn
  // whole at its own place.
  drawDocument(doc, base_, p, effects, std::nullopt, false);
  p.end();
  EXPECT_TRUE(test::samePixels(image, base_));
}

TEST_F(RendererTest, ExpandedCanvasIsTransparentBesideTheImage) {
  files_.store->setValue(key::annExpand, true);
  EditorDocument doc = test::makeDocument(100, 80);
  doc.annotations = {makeAnnotation(kind::Arrow{{-50, 40}, {50, 40}}, styled({1, 0, 0, 1}))};
  EffectCache effects;
  const CanvasLayout layout = backdropCanvasRect(doc, base_, effects, true);
  // The arrow's bounds grown by 8, united with the image.
  EXPECT_TRUE(sameRect(layout.canvas, QRectF(-58, 0, 158, 80)));
  const QImage image = render(doc, base_);
  // The canvas starts at x = -58, so output x = 20 is x = -38 in the document, on the shaft, and
  // output x = 2 is -56, before the arrow begins.
  EXPECT_EQ(image.size(), QSize(158, 80));
  EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
  EXPECT_EQ(image.pixelColor(20, 40), QColor(255, 0, 0));  // the shaft, left of the image
}

TEST_F(RendererTest, PencilDotAndSmoothPath) {
  EXPECT_TRUE(smoothPath({}, true).isEmpty());
  // QPainterPath stores a quad as a cubic of three elements, between the opening move and a
  // closing line. Unsmoothed, the same points give one move and two lines.
  EXPECT_EQ(smoothPath({{1, 1}, {5, 5}, {9, 1}}, true).elementCount(), 1 + 3 + 1);  // a quad
  EXPECT_EQ(smoothPath({{1, 1}, {5, 5}, {9, 1}}, false).elementCount(), 3);

  const QImage white = test::uniformImage(40, 40, Qt::white);
  EditorDocument doc = test::makeDocument(40, 40);
  // A single point has no length to stroke, yet it draws a dot as wide as the stroke: width 10
  // reaches 5 from the centre, so x = 23 is inside and x = 27 outside.
  doc.annotations = {makeAnnotation(kind::Pencil{{{20, 20}}}, styled({0, 0, 0, 1}, 10))};
  const QImage dot = render(doc, white);
  EXPECT_EQ(dot.pixelColor(20, 20), QColor(Qt::black));
  EXPECT_EQ(dot.pixelColor(23, 20), QColor(Qt::black));
  EXPECT_EQ(dot.pixelColor(27, 20), QColor(Qt::white));
}

// Without a background the style colour is the text colour, and a separate text colour is ignored.
// On a label or solid background an explicit text colour wins; otherwise black is used on the
// bright yellow and white on the blue.
TEST(Measure, TextColourFollowsTheBackground) {
  struct Case {
    TextBackground background;
    Rgba color;
    std::optional<Rgba> textColor;
    QColor expected;
  } cases[] = {
      {TextBackground::none, {0, 0.478, 1, 1}, Rgba{1, 1, 0, 1}, QColor(0, 122, 255)},
      {TextBackground::label, {1, 0.9, 0, 1}, std::nullopt, Qt::black},
      {TextBackground::solid, {0, 0.478, 1, 1}, std::nullopt, Qt::white},
      {TextBackground::solid, {0, 0.478, 1, 1}, Rgba{1, 0, 0, 1}, Qt::red},
  };
  for (const Case& c : cases) {
    Style style;
    style.textBackground = c.background;
    style.color = c.color;
    style.textColor = c.textColor;
    style.fontSize = 10;
    const TextAttributes attributes = textAttributes(style, 2);
    // The packed 8-bit values are compared, because QColor equality also looks at its 16-bit
    // channels, where 0.478 is not exactly 122.
    EXPECT_EQ(attributes.color.rgba(), c.expected.rgba()) << int(c.background);
    EXPECT_EQ(attributes.font.pixelSize(), 20);
    EXPECT_EQ(attributes.font.weight(), QFont::DemiBold);
  }
}

TEST(Measure, BoundsByKind) {
  Style label;
  label.textBackground = TextBackground::label;
  const QRectF space = annotationBounds(makeAnnotation(kind::Text{{10, 10}, " "}), 1);
  // An empty text measures like a single space, so a new text still has a height. A label adds a
  // margin, here 12 at the sides and 6 above and below at scale 2.
  EXPECT_TRUE(sameRect(annotationBounds(makeAnnotation(kind::Text{{10, 10}, ""}), 1), space));
  EXPECT_GT(space.height(), 0);
  EXPECT_TRUE(sameRect(
      annotationBounds(makeAnnotation(kind::Text{{10, 10}, ""}, label), 2),
      annotationBounds(makeAnnotation(kind::Text{{10, 10}, " "}), 2).adjusted(-12, -6, 12, 6)));
  EXPECT_TRUE(sameRect(annotationBounds(makeAnnotation(kind::Pencil{}), 1), {0, 0, 0, 0}));
  const QRectF negative = annotationBounds(makeAnnotation(kind::Rect{{50, 50, -20, -10}}), 1);
  // A negative size is normalised: 50 - 20 gives the left edge 30 and 50 - 10 the top edge 40.
  EXPECT_EQ(negative, QRectF(30, 40, 20, 10));
  // The diameter comes to 61.2, and the given point is the centre, so the box starts at 10 - 30.6
  // = -20.6 on both axes.
  const double d = 18 * 1.7 * 2;
  EXPECT_TRUE(sameRect(annotationBounds(makeAnnotation(kind::Counter{{10, 10}}), 2),
                       {10 - d / 2, 10 - d / 2, d, d}));

  EffectCache cache;
  for (int i = 0; i < 65; ++i)
    cache.storeEffect(QString::number(i), QImage(1, 1, QImage::Format_ARGB32));
  EXPECT_EQ(cache.effectCount(), 65);
  // The cache holds 65 entries, but one more key clears it instead of dropping a single entry, so
  // the count falls to 1. A null image is not stored.
  cache.storeEffect("66th", QImage(1, 1, QImage::Format_ARGB32));
  EXPECT_EQ(cache.effectCount(), 1);
  cache.storeEffect("missing", QImage());
  EXPECT_EQ(cache.effectCount(), 1);
}

}  // namespace
}  // namespace orvixel
