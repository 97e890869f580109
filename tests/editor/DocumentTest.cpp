/*
 * Checks the plain functions and tables under the editor: tool columns and default styles, palette
 * names, handle geometry, translation, counter numbering and document equality. No model or widget
 * is involved; values go in and results are compared. Later layers lean on these rules, for
 * example on handle indices and on numbers that follow array order.
 */
#include "Orvixel/editor/Tool.h"
#include "tests/editor/DocumentFixtures.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::makeAnnotation;
using test::makeDocument;

TEST(ToolTables, ColumnsAndDefaultStyles) {
  QStringList letters, labels, icons;
  for (Tool tool : allTools()) {
    letters << toolShortcut(tool);
    labels << toolLabel(tool);
    icons << toolIconName(tool);
    // A tool's case name must lead back to the same tool, so two tools cannot share one.
    EXPECT_EQ(toolFromCaseName(caseName(tool)), tool);
  }
  // The joined strings pin the order of allTools as well as the texts: the first letter belongs to
  // the first label, v to Select, and the last, c, to Crop. A new tool changes both.
  EXPECT_EQ(letters.join(""), "valprotbhnc");
  EXPECT_EQ(labels.join(","),
            "Select,Arrow,Line,Pencil,Rectangle,Ellipse,Text,Blur,Highlighter,"
            "Step counter,Crop");
  EXPECT_EQ(icons[3], "annotate");
  // No tool draws images, so they fall under select. Their styles are therefore remembered under
  // that tool.
  EXPECT_EQ(toolForKind(kind::Image{}), Tool::select);
  EXPECT_EQ(toolForKind(kind::Pencil{}), Tool::pencil);
  EXPECT_EQ(toolForKind(kind::Counter{}), Tool::counter);

  EXPECT_EQ(defaultStyle(Tool::highlight).color, (Rgba{1.0, 0.9, 0.0, 1.0}));
  EXPECT_EQ(defaultStyle(Tool::highlight).strokeWidth, 4);
  EXPECT_EQ(defaultStyle(Tool::counter).fontSize, 16);
  for (Tool tool : {Tool::select, Tool::arrow, Tool::text, Tool::crop}) {
    EXPECT_EQ(defaultStyle(tool).color, (Rgba{1.0, 0.231, 0.188, 1.0}));
    EXPECT_EQ(defaultStyle(tool).fontSize, 18);
  }
}

TEST(Palette, NamesExactMatchesOnly) {
  EXPECT_EQ(paletteName({1.0, 0.231, 0.188, 1.0}), "Red");
  // The same red at half alpha is no longer a palette colour, since alpha is part of the match.
  EXPECT_EQ(paletteName({1.0, 0.231, 0.188, 0.5}), "Custom");
  EXPECT_EQ(paletteName({0, 0, 0, 1}), "Black");
  EXPECT_EQ(paletteName({1, 1, 1, 1}), "White");
  EXPECT_EQ(contrastColor({1, 0.9, 0, 1}), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(contrastColor({0, 0.478, 1, 1}), (Rgba{1, 1, 1, 1}));
}

TEST(ResizedRect, HandlesMoveTheirEdgesAndFlipPastTheOpposite) {
  const QRectF r(10, 10, 20, 20);
  // Handle 0 is the top-left corner, so its fixed opposite is (30, 30). Dragged to (40, 50), the
  // result spans 30 to 40 and 30 to 50, which is 10 by 20 with a positive size. Handle 7 moves the
  // left edge only: from 10 to 15, with the right edge staying at 30, leaves a width of 15.
  struct Case {
    int handle;
    QPointF to;
    QRectF expected;
  } cases[] = {
      {0, {40, 50}, {30, 30, 10, 20}},  // crossed the opposite corner
      {1, {999, 5}, {10, 5, 20, 25}},   // the x of a top-middle handle is ignored
      {3, {50, 999}, {10, 10, 40, 20}}, {4, {0, 0}, {0, 0, 10, 10}},
      {7, {15, 15}, {15, 10, 15, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_TRUE(sameRect(resizedRect(c.handle, r, c.to), c.expected))
        << resizedRect(c.handle, r, c.to).x() << "," << resizedRect(c.handle, r, c.to).y();
  }
  // Handles run clockwise from the top-left corner, corners on even indices and edge midpoints on
  // odd ones.
  const auto h = handlePoints(r);
  EXPECT_EQ(h[0], QPointF(10, 10));
  EXPECT_EQ(h[3], QPointF(30, 20));
  EXPECT_EQ(h[5], QPointF(20, 30));
  EXPECT_EQ(h[7], QPointF(10, 20));
}

TEST(Translated, MovesOnlyTheGeometry) {
  const Annotation text = makeAnnotation(kind::Text{{5, 6}, "hi"}, defaultStyle(Tool::text));
  const Annotation moved = translated(text, 10, -2);
  EXPECT_EQ(moved.id, text.id);
  EXPECT_EQ(moved.style, text.style);
  const auto& k = std::get<kind::Text>(moved.kind);
  EXPECT_EQ(k.origin, QPointF(15, 4));
  EXPECT_EQ(k.string, "hi");

  const auto pencil = translated(makeAnnotation(kind::Pencil{{{0, 0}, {1, 2}}}), 1, 1);
  // The last point is checked, so shifting only the start of the stroke would not pass.
  EXPECT_EQ(std::get<kind::Pencil>(pencil.kind).points.back(), QPointF(2, 3));
  const auto image = translated(makeAnnotation(kind::Image{{1, 2, 30, 40}, "a.png"}), 1, 1);
  EXPECT_TRUE(sameRect(std::get<kind::Image>(image.kind).rect, {2, 3, 30, 40}));
}

// A number is worked out from the position among the counters and not stored. Other kinds in
// between are skipped, so the counter at index 2 is number 2.
TEST(CounterNumber, FollowsArrayOrderAndRenumbersAfterDelete) {
  EditorDocument d = makeDocument();
  d.annotations = {makeAnnotation(kind::Counter{}), makeAnnotation(kind::Rect{}),
                   makeAnnotation(kind::Counter{}), makeAnnotation(kind::Counter{})};
  EXPECT_EQ(counterNumber(d, d.annotations[0].id), 1);
  EXPECT_EQ(counterNumber(d, d.annotations[2].id), 2);
  EXPECT_EQ(counterNumber(d, d.annotations[3].id), 3);
  EXPECT_EQ(counterNumber(d, QUuid::createUuid()), std::nullopt);
  d.annotations.erase(d.annotations.begin());
  // The rectangle is now at index 0, so the former second counter sits at index 1 and becomes
  // number 1.
  EXPECT_EQ(counterNumber(d, d.annotations[1].id), 1);
  EXPECT_EQ(counterNumber(d, d.annotations[2].id), 2);
}

TEST(DocumentEquality, ComparesEveryFieldExactly) {
  // The cases below rely on what this seed yields: annotation 4 must be a text and annotation 9 a
  // pencil. If the generator changes, std::get throws there.
  const EditorDocument base = test::generatedDocument(7, 12);
  EXPECT_EQ(base, base);
  // Each change is applied to a fresh copy, so the differences don't add up.
  auto differs = [&](auto change) {
    EditorDocument d = base;
    change(d);
    return !(d == base);
  };
  EXPECT_TRUE(differs([](EditorDocument& d) { std::swap(d.annotations[0], d.annotations[1]); }));
  // Far below any visible difference, yet it must count: the comparison has no tolerance.
  EXPECT_TRUE(differs([](EditorDocument& d) { d.scale += 1e-12; }));
  EXPECT_TRUE(differs([](EditorDocument& d) { d.crop = QRectF(0, 0, 1, 1e-9); }));
  EXPECT_TRUE(differs([](EditorDocument& d) {
    // Works with or without a backdrop in the base document: either the ratio differs or the
    // presence does.
    Backdrop b = d.backdrop.value_or(Backdrop{});
    b.ratio += 0.5;
    d.backdrop = b;
  }));
  EXPECT_TRUE(differs([](EditorDocument& d) {
    auto& color = d.annotations[4].style.textColor;
    color = color ? std::nullopt : std::optional<Rgba>(Rgba{});
  }));
  EXPECT_TRUE(differs([](EditorDocument& d) {
    std::get<kind::Pencil>(d.annotations[9].kind).points.push_back({1, 1});
  }));
  EXPECT_TRUE(differs([](EditorDocument& d) {
    auto& t = std::get<kind::Text>(d.annotations[4].kind);
    t.string += " ";
  }));
}

}  // namespace
}  // namespace orvixel
