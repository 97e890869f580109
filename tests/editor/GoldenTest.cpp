// Renders a fixed set of documents and compares them with the pictures under golden/ (see
// GoldenImage.h).

#include "Orvixel/editor/Renderer.h"
#include "tests/editor/GoldenImage.h"
#include "tests/editor/RenderFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvixel {
namespace {

QUuid fixedId(int n) {
  // The number is padded with zeros to twelve decimal digits, the length of a UUID's last group,
  // so 7 ends in 000000000007. Fixed ids keep the documents the same from run to run.
  return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar('0')));
}

// The style starts from its defaults, takes the colour and then each edit in argument order, so a
// later edit can override an earlier one.
Annotation annotation(int n, AnnotationKind kind, Rgba color, auto... edits) {
  Annotation a{fixedId(n), std::move(kind), {}};
  a.style.color = color;
  (edits(a.style), ...);
  return a;
}

// Every kind, on a 64 × 48 point image at `scale`.
EditorDocument everyKind(double scale) {
  const double s = scale;
  // P and R turn points into pixels: at scale 2, R(2, 2, 20, 14) becomes 4, 4, 40, 28. Stroke
  // widths, font sizes and the corner radius are passed unscaled, with the same numbers at both
  // scales.
  auto P = [s](double x, double y) { return QPointF(x * s, y * s); };
  auto R = [s](double x, double y, double w, double h) {
    return QRectF(x * s, y * s, w * s, h * s);
  };
  const Rgba red{1.0, 0.231, 0.188, 1}, blue{0, 0.478, 1, 1}, yellow{1, 0.9, 0, 1},
      green{0.204, 0.78, 0.349, 1};
  auto width = [](double w) { return [w](Style& st) { st.strokeWidth = w; }; };
  auto filled = [](Style& st) { st.filled = true; };
  auto font = [](double f) { return [f](Style& st) { st.fontSize = f; }; };
  EditorDocument d = test::makeDocument(64 * s, 48 * s, s);
  d.annotations = {
      annotation(1, kind::Blur{R(2, 2, 20, 14)}, red),
      annotation(2, kind::Blur{R(42, 2, 20, 14)}, red,
                 [](Style& st) { st.blurMode = BlurMode::smooth; }),
      annotation(3, kind::Highlight{R(4, 20, 24, 6)}, yellow),
      annotation(4, kind::Rect{R(30, 20, 14, 10)}, blue, width(2)),
      annotation(5, kind::Rect{R(48, 20, 12, 10)}, green, filled,
                 [](Style& st) { st.cornerRadius = 20; }),
      annotation(6, kind::Ellipse{R(4, 30, 14, 10)}, red, width(2)),
      annotation(7, kind::Arrow{P(22, 44), P(44, 32)}, red, width(2)),
      annotation(8, kind::Line{P(46, 44), P(62, 34)}, blue, width(1.5)),
      annotation(9, kind::Pencil{{P(42, 17), P(48, 19), P(53, 15), P(60, 18)}}, green, width(2)),
      annotation(10, kind::Counter{P(54, 40)}, red, font(6)),
      annotation(11, kind::Text{P(24, 0), "Ab"}, blue, font(7),
                 [](Style& st) { st.textBackground = TextBackground::label; }),
      annotation(12, kind::Text{P(4, 40), "x"}, yellow, font(6),
                 [](Style& st) { st.textBackground = TextBackground::solid; }),
      annotation(13, kind::Image{R(36, 12, 6, 6), "sticker.png"}, red),
  };
  return d;
}

class GoldenTest : public ::testing::Test {
 protected:
  // files_ is already constructed when this body runs and has redirected the editor folders to a
  // temporary directory, so both pictures land there. Their names must match the ones the image
  // annotation and the wallpaper fill use.
  GoldenTest() {
    QImage sticker = test::uniformImage(8, 8, QColor(255, 0, 255));
    // The unnamed painter is destroyed at the end of this statement, so painting has finished
    // before the sticker is saved.
    QPainter(&sticker).fillRect(2, 2, 4, 4, Qt::white);
    files_.write(editorFolders().attachments, "sticker.png", sticker);
    files_.write(editorFolders().wallpapers, "wall.png", test::patternImage(40, 90));
  }

  void expectGolden(const QString& name, const EditorDocument& doc, bool shadows) {
    SCOPED_TRACE(name.toStdString());
    // The renderer gets no shadow argument, so the setting must be stored before rendering.
    // Writing it on each call keeps the previous picture's value from carrying over.
    files_.store->setValue(key::annShadow, shadows);
    const QImage base = test::patternImage(int(doc.pixelSize.width()), int(doc.pixelSize.height()));
    // A new cache for each picture keeps effects computed for one document out of the next.
    EffectCache effects;
    const auto rendered = renderToImage(doc, base, effects);
    ASSERT_TRUE(rendered);
    test::expectGoldenImage(*rendered, QStringLiteral(ORVIXEL_GOLDEN_DIR),
                            QStringLiteral(ORVIXEL_GOLDEN_DIFF_DIR), name);
  }

  test::EditorFilesFixture files_;
};

TEST_F(GoldenTest, EveryKindWithAndWithoutShadowsAtBothScales) {
  // This gives four pictures: kinds-1x, kinds-1x-shadow, kinds-2x and kinds-2x-shadow.
  for (double scale : {1.0, 2.0})
    for (bool shadows : {false, true})
      expectGolden(QStringLiteral("kinds-%1x%2").arg(scale).arg(shadows ? "-shadow" : ""),
                   everyKind(scale), shadows);
}

TEST_F(GoldenTest, EachBackdropFill) {
  struct Case {
    const char* name;
    BackdropFill fill;
    double scale;
  } cases[] = {
      {"gradient", fill::Gradient{5}, 1},
      {"gradient", fill::Gradient{8}, 2},
      {"color", fill::Color{{0.2, 0.3, 0.4, 1}}, 1},
      {"transparent", fill::Color{{0, 0, 0, 0}}, 1},
      {"blurred", fill::Blurred{1}, 1},
      {"wallpaper", fill::Wallpaper{"wall.png"}, 1},
  };
  for (const Case& c : cases) {
    EditorDocument doc = test::makeDocument(48 * c.scale, 32 * c.scale, c.scale);
    // The crop drops the leftmost 4 points, so the arrow below, which starts at x 0, has its tail
    // outside the crop.
    doc.crop = QRectF(4 * c.scale, 0, 44 * c.scale, 32 * c.scale);
    Backdrop b;
    b.fill = c.fill;
    b.padding = 12;
    b.inset = 2;
    b.cornerRadius = 6;
    b.ratio = 1;
    b.alignment = 2;
    doc.backdrop = b;
    doc.annotations = {annotation(1, kind::Arrow{{0, 30 * c.scale}, {30 * c.scale, 10 * c.scale}},
                                  {1, 0.231, 0.188, 1})};
    expectGolden(QStringLiteral("backdrop-%1-%2x").arg(c.name).arg(c.scale), doc, true);
  }
}

}  // namespace
}  // namespace orvixel
