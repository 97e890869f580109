/*
 * Drives the canvas with synthetic mouse and key events and checks what they leave in the model:
 * document, selection and undo steps. makeCanvas builds a model over a gray image and a canvas on
 * top of it, and has to run before any event is sent. A gesture is a press, moves and a release,
 * followed by a run of the event loop. That run closes the undo step; without it, gestures in a
 * row would merge into one.
 */
#include "DocumentFixtures.h"
#include "ScopedEditorDefaults.h"

#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace orvixel {
namespace {

using test::makeAnnotation;
using test::makeDocument;

// Lets a test choose the zoom the canvas is told about, without a scroll area around it.
class ScrollZoom final : public ZoomHost {
 public:
  double value = 1;
  double magnification() const override { return value; }
};

class EditorCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

  void makeCanvas(EditorDocument doc = makeDocument(), const ZoomHost* zoom = nullptr) {
    // The image takes its size from the document, so the two agree in tests that use other
    // dimensions.
    QImage base(int(doc.pixelSize.width()), int(doc.pixelSize.height()), QImage::Format_ARGB32);
    base.fill(Qt::gray);
    model = std::make_unique<EditorModel>(std::move(doc), base, QString());
    canvas = std::make_unique<EditorCanvas>(*model, zoom);
    // Keeps the widget's size in step with the document after each model change. The raw pointer
    // is enough because both objects are replaced together here.
    model->onChange = [c = canvas.get()] { c->sizeToFit(); };
  }

  void send(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
    // Follows Qt's convention: a move names no button but reports the left one as held, and a
    // release names the left button while none is held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(canvas.get(), &event);
  }
  // Press, move through the points, release at the last one (a click with one point).
  void gesture(std::vector<QPointF> points, Qt::KeyboardModifiers mods = {}) {
    send(QEvent::MouseButtonPress, points.front(), mods);
    // The moves start with the press point itself, so even a plain click sends one move over no
    // distance. That must not count as a drag.
    for (const QPointF& p : points) send(QEvent::MouseMove, p, mods);
    send(QEvent::MouseButtonRelease, points.back(), mods);
    QCoreApplication::processEvents();  // closes the undo step, as the event loop would
  }
  // Events are processed after the key as well, so two keys in a row make two undo steps.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, QWidget* to = nullptr) {
    QTest::keyClick(to ? to : canvas.get(), k, mods);
    QCoreApplication::processEvents();
  }
  const Annotation& last() const { return model->doc().annotations.back(); }
  int undoCount() const { return model->undo().undoCount(); }

  // Members are destroyed in reverse order: the canvas goes before the model it was built on, and
  // the defaults outlive both.
  test::ScopedEditorDefaults defaults;
  std::unique_ptr<EditorModel> model;
  std::unique_ptr<EditorCanvas> canvas;
};

TEST_F(EditorCanvasTest, ClickWithoutDragLeavesNoShapeAndNoUndo) {
  // The line is about 3.5 points long but only 2.5 along each axis, so the check has to look at
  // the axes and not at the length.
  const std::vector<std::pair<Tool, std::vector<QPointF>>> cases = {
      {Tool::rect, {{50, 50}}},
      {Tool::arrow, {{50, 50}}},
      {Tool::pencil, {{50, 50}}},
      // A stroke under three points along both axes is tiny although it is longer than that.
      {Tool::line, {{50, 50}, {52.5, 52.5}}},
      {Tool::highlight, {{50, 50}, {52, 51}}},
  };
  // Each case gets a new model, so its undo count starts at zero.
  for (const auto& [tool, points] : cases) {
    SCOPED_TRACE(caseName(tool).toStdString());
    makeCanvas();
    model->setTool(tool);
    gesture(points);
    EXPECT_TRUE(model->doc().annotations.empty());
    EXPECT_EQ(undoCount(), 0);
    EXPECT_FALSE(model->selection());
  }
}

TEST_F(EditorCanvasTest, EveryGestureIsOneUndoStepThatRestoresTheExactDocument) {
  makeCanvas();
  // Entry i is the document after i gestures, with the untouched one at 0.
  std::vector<EditorDocument> history{model->doc()};
  model->setTool(Tool::rect);
  gesture({{20, 20}, {40, 35}, {80, 60}});
  history.push_back(model->doc());
  model->setTool(Tool::arrow);
  gesture({{150, 150}, {200, 180}});
  history.push_back(model->doc());
  model->setTool(Tool::pencil);
  // The second point is only about 0.45 from the press, so it is dropped, while the later two are
  // far enough apart to stay.
  gesture({{300, 20}, {300.4, 20.2}, {310, 30}, {330, 40}});
  history.push_back(model->doc());
  model->setTool(Tool::select);
  // (80, 40) is also where handle 3 would sit, but the rectangle is not selected at this moment.
  // The press therefore moves it by (20, 10) instead of widening it.
  gesture({{80, 40}, {100, 50}});  // moves the rectangle by its right edge
  history.push_back(model->doc());
  model->setTool(Tool::crop);
  gesture({{10, 10}, {200, 100}});
  history.push_back(model->doc());

  ASSERT_EQ(undoCount(), 5);
  const auto& pencil = std::get<kind::Pencil>(model->doc().annotations[2].kind).points;
  EXPECT_EQ(pencil, (std::vector<QPointF>{{300, 20}, {310, 30}, {330, 40}}))
      << "the first point is the press; moves under one point add nothing";
  EXPECT_TRUE(sameRect(std::get<kind::Rect>(model->doc().annotations[0].kind).rect,
                       QRectF(40, 30, 60, 40)));
  // The document is at step 5 here, so the first undo must match entry 4.
  for (int i = 4; i >= 0; --i) {
    model->undo().undo();
    EXPECT_EQ(model->doc(), history[size_t(i)]) << "after undo to step " << i;
  }
  for (int i = 1; i <= 5; ++i) {
    model->undo().redo();
    EXPECT_EQ(model->doc(), history[size_t(i)]) << "after redo to step " << i;
  }
}

TEST_F(EditorCanvasTest, HandleDragPastTheOppositeEdgeFlipsAndStandardizes) {
  auto doc = makeDocument();
  doc.annotations.push_back(makeAnnotation(kind::Rect{QRectF(100, 100, 50, 40)}));
  makeCanvas(doc);
  model->setTool(Tool::select);
  // Handles react only on the selected annotation; without this the same press would move the
  // rectangle.
  model->setSelection(doc.annotations[0].id);
  gesture({{100, 120}, {180, 120}, {200, 120}});  // handle 7: left edge midpoint
  const QRectF rect = std::get<kind::Rect>(last().kind).rect;
  // The right edge at 150 stays fixed, so the result spans 150 to 200. Each move has to resize the
  // original rectangle. Resizing the one already flipped at 180 would hold that edge fixed instead
  // and leave a width of 20.
  EXPECT_TRUE(sameRect(rect, QRectF(150, 100, 50, 40))) << rect.x() << "," << rect.width();
  EXPECT_EQ(undoCount(), 1);
}

TEST_F(EditorCanvasTest, ShiftSnapsArrowsToFortyFiveDegreesKeepingTheLength) {
  // The nearest multiple of 45 wins: 20 degrees falls back to 0 while 30 goes on to 45.
  const std::vector<std::pair<double, double>> cases = {{30, 45}, {20, 0}, {-30, -45}};
  for (auto [degrees, expected] : cases) {
    SCOPED_TRACE(degrees);
    makeCanvas();
    model->setTool(Tool::arrow);
    const QPointF start(100, 150);
    const double a = degrees * M_PI / 180;
    const QPointF end = start + 100 * QPointF(std::cos(a), std::sin(a));
    gesture({start, end}, Qt::ShiftModifier);
    const auto arrow = std::get<kind::Arrow>(last().kind);
    const QPointF d = arrow.to - arrow.from;
    EXPECT_NEAR(std::atan2(d.y(), d.x()) * 180 / M_PI, expected, 1e-9);
    // The arrow is turned, not projected onto the new direction; a projection from 30 to 45
    // degrees would shorten it to about 96.6.
    EXPECT_NEAR(std::hypot(d.x(), d.y()), 100, 1e-9);
    EXPECT_TRUE(samePoint(arrow.from, start));
  }
}

TEST_F(EditorCanvasTest, AltAndTheInverseArrowSettingCancelOut) {
  const QPointF start(50, 50), end(150, 90);
  for (bool inverse : {false, true}) {
    for (bool alt : {false, true}) {
      SCOPED_TRACE(testing::Message() << "inverse " << inverse << " alt " << alt);
      defaults->setValue(QStringLiteral("annInverseArrow"), inverse);
      makeCanvas();
      model->setTool(Tool::arrow);
      gesture({start, end}, alt ? Qt::AltModifier : Qt::NoModifier);
      const auto arrow = std::get<kind::Arrow>(last().kind);
      // Exactly one of the two being on puts the arrow's head at the press point. With both or
      // neither, the head is where the mouse was released.
      EXPECT_TRUE(samePoint(arrow.to, alt != inverse ? start : end));
    }
  }
}

TEST_F(EditorCanvasTest, AltShiftDrawsASquareCentredOnThePress) {
  makeCanvas();
  model->setTool(Tool::ellipse);
  // The drag is 30 across and 10 up. The larger distance becomes half the side, so the square is
  // 60 wide and starts 30 before the press, at 70.
  gesture({{100, 100}, {130, 90}}, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(sameRect(std::get<kind::Ellipse>(last().kind).rect, QRectF(70, 70, 60, 60)));
}

TEST_F(EditorCanvasTest, CropGestures) {
  makeCanvas(makeDocument(400, 300));
  model->setTool(Tool::crop);
  // Only 1.5 wide but 190 tall: one side that is too small is enough to drop the crop, and no undo
  // step may remain.
  gesture({{10, 10}, {11.5, 200}});
  EXPECT_FALSE(model->doc().crop) << "a crop under 2 pixels wide is removed";
  EXPECT_EQ(undoCount(), 0);

  // Setting an aspect creates a crop when there is none, so it has to be removed again; otherwise
  // the next drag would act on that crop instead of drawing one.
  auto clearCrop = [&] {
    auto d = model->doc();
    d.crop.reset();
    model->setDoc(d);
  };
  model->setCropAspect(16.0 / 9.0);
  clearCrop();
  // The drag covers 160 by 240. At 16:9 a width of 160 gives a height of 90.
  gesture({{10, 10}, {170, 250}});  // tall: the width stays, the height follows
  ASSERT_TRUE(model->doc().crop);
  EXPECT_TRUE(sameRect(*model->doc().crop, QRectF(10, 10, 160, 90)));

  // The press is inside the crop, so it moves with its size kept. In a 400 by 300 image the
  // furthest origin is 400 - 160 = 240 and 300 - 90 = 210.
  gesture({{50, 50}, {500, 500}});  // moved past the corner: stops at the edge
  EXPECT_TRUE(sameRect(*model->doc().crop, QRectF(240, 210, 160, 90)));

  model->setCropAspect(std::nullopt);
  clearCrop();
  // Without a crop the handles sit on the whole image. The opposite corner (400, 300) stays, which
  // leaves 300 by 250.
  gesture({{0, 0}, {100, 50}});  // the image's corner handle turns into a crop
  EXPECT_TRUE(sameRect(*model->doc().crop, QRectF(100, 50, 300, 250)));
}

TEST_F(EditorCanvasTest, PressingAnAnnotationWithADrawingToolMovesItOrItsHandle) {
  auto doc = makeDocument();
  doc.annotations.push_back(makeAnnotation(kind::Rect{QRectF(100, 100, 50, 40)}));
  makeCanvas(doc);
  model->setTool(Tool::rect);
  // The rectangle is not selected yet, so this press on its right edge moves it, even though it
  // lands on a handle position. It also selects it, which the next gesture needs.
  gesture({{150, 120}, {160, 130}});
  ASSERT_EQ(model->doc().annotations.size(), 1u);
  EXPECT_TRUE(sameRect(std::get<kind::Rect>(last().kind).rect, QRectF(110, 110, 50, 40)));
  gesture({{160, 150}, {170, 170}});  // the bottom-right handle of the selected rectangle
  ASSERT_EQ(model->doc().annotations.size(), 1u);
  EXPECT_TRUE(sameRect(std::get<kind::Rect>(last().kind).rect, QRectF(110, 110, 60, 60)));
  // On the right edge but away from the handle at y 140, so it is a move. It ends where it began,
  // and an unchanged document must not add a third step.
  gesture({{170, 125}, {190, 125}, {170, 125}});  // moved and dropped where it started
  EXPECT_EQ(undoCount(), 2);
}

TEST_F(EditorCanvasTest, HitToleranceFollowsZoomAndFill) {
  Style unfilled;
  unfilled.strokeWidth = 4;
  Style filled = unfilled;
  filled.filled = true;
  struct Case {
    double magnification;
    double reach;  // how far outside the outline a press still hits
  };
  // Zooming out to 0.5 doubles the reach from 4 to 8, so the outline stays as easy to hit on
  // screen. Zooming in to 2 does not shrink it below 4.
  for (auto [m, reach] : std::vector<Case>{{1, 4}, {0.5, 8}, {2, 4}}) {
    SCOPED_TRACE(m);
    ScrollZoom zoom;
    zoom.value = m;
    auto doc = makeDocument();
    doc.annotations.push_back(makeAnnotation(kind::Rect{QRectF(100, 100, 100, 100)}, unfilled));
    makeCanvas(doc, &zoom);
    // The two presses bracket the limit: 0.1 within reach hits and 0.5 beyond it misses.
    EXPECT_TRUE(canvas->hitTest({100 - reach + 0.1, 150}));
    EXPECT_FALSE(canvas->hitTest({100 - reach - 0.5, 150}));
    EXPECT_FALSE(canvas->hitTest({150, 150})) << "the inside of an unfilled rectangle";
  }
  auto doc = makeDocument();
  const auto under = makeAnnotation(kind::Rect{QRectF(100, 100, 100, 100)}, filled);
  const auto counter = makeAnnotation(kind::Counter{{150, 150}});
  doc.annotations = {under, counter};
  makeCanvas(doc);
  EXPECT_EQ(canvas->hitTest({110, 110}), under.id) << "a filled rectangle's inside";
  // Later annotations lie on top, so the search has to prefer the end of the array.
  EXPECT_EQ(canvas->hitTest({150, 150}), counter.id) << "the later of two overlapping";
  const QRectF bounds = annotationBounds(counter, 1);
  // The counter has a small margin too: just under 2 beyond its measured bounds still hits.
  EXPECT_EQ(canvas->hitTest({bounds.right() + 1.9, 150}), counter.id);
}

TEST_F(EditorCanvasTest, EachCounterClickIsOneUndoStepAndKeepsTheSelection) {
  auto doc = makeDocument();
  doc.annotations.push_back(makeAnnotation(kind::Rect{QRectF(300, 200, 50, 40)}));
  makeCanvas(doc);
  model->setTool(Tool::counter);
  model->setSelection(std::nullopt);
  gesture({{50, 50}});
  gesture({{100, 50}});
  // For counters a bare click is enough, unlike the shapes that need a drag. The new counter is
  // not selected either, so clicking can go on.
  EXPECT_EQ(model->doc().annotations.size(), 3u);
  EXPECT_EQ(undoCount(), 2);
  EXPECT_FALSE(model->selection());
}

TEST_F(EditorCanvasTest, Keyboard) {
  auto doc = makeDocument();
  const auto rect = makeAnnotation(kind::Rect{QRectF(100, 100, 50, 40)});
  doc.annotations.push_back(rect);
  makeCanvas(doc);
  model->setTool(Tool::select);
  model->setSelection(rect.id);
  // Modifiers have to match exactly: an extra Shift, or Meta in place of Control, must not
  // duplicate.
  key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  key(Qt::Key_D, Qt::MetaModifier);
  EXPECT_EQ(model->doc().annotations.size(), 1u);
  key(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(model->doc().annotations.size(), 2u);
  key(Qt::Key_Right, Qt::ShiftModifier);
  key(Qt::Key_Up);
  // The copy starts 10 off the original, at (110, 110). Shift and Right add 10, and a plain Up
  // takes 1 away.
  EXPECT_TRUE(sameRect(std::get<kind::Rect>(last().kind).rect, QRectF(120, 109, 50, 40)));
  // The copy is the selected one, so the original is what remains.
  key(Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(model->doc().annotations.size(), 1u);
  model->setSelection(rect.id);
  key(Qt::Key_Escape);
  EXPECT_FALSE(model->selection());
  for (Tool tool : allTools()) {
    // Typed in upper case, since the shortcuts must not depend on the letter case.
    QTest::keyClicks(canvas.get(), toolShortcut(tool).toUpper());
    EXPECT_EQ(model->tool(), tool) << caseName(tool).toStdString();
  }
}

TEST_F(EditorCanvasTest, AccessibilityDescribesEveryAnnotation) {
  auto doc = makeDocument();
  doc.annotations = {makeAnnotation(kind::Arrow{{0, 0}, {50, 50}}),
                     makeAnnotation(kind::Text{{10, 10}, QStringLiteral("Hi")}),
                     makeAnnotation(kind::Arrow{{60, 0}, {90, 50}}),
                     makeAnnotation(kind::Image{QRectF(0, 0, 10, 10), QStringLiteral("a.png")})};
  makeCanvas(doc);
  canvas->show();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(canvas.get());
  ASSERT_TRUE(iface);
  EXPECT_EQ(iface->role(), QAccessible::Graphic);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Capture with 4 annotations"));
  ASSERT_EQ(iface->childCount(), 4);
  QStringList labels;
  for (int i = 0; i < 4; ++i) labels << iface->child(i)->text(QAccessible::Name);
  // Numbers count within a kind and not over the whole array, so the third annotation is the
  // second arrow. Texts are told apart by their content.
  EXPECT_EQ(labels, (QStringList{"Arrow 1", "Text: 'Hi'", "Arrow 2", "Image"}));
  EXPECT_EQ(iface->child(1)->role(), QAccessible::StaticText);
}

}  // namespace
}  // namespace orvixel
