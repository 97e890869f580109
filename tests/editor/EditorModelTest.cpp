/*
 * Tests the editor model without a canvas: changes go in through its editing calls, and the
 * document, selection, undo history and stored styles are checked afterwards. Whatever is
 * registered before control returns to the event loop belongs to one undo step, and endEvent plays
 * that return. Tests that count steps therefore depend on where it is called. Settings live in a
 * scoped store, which some tests fill before they build a model.
 */
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/ToolStyle.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/editor/ScopedEditorDefaults.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::makeAnnotation;

// Control returns to the event loop: the step registered so far closes.
void endEvent() {
  QCoreApplication::processEvents();
}

class EditorModelTest : public ::testing::Test {
 protected:
  // Each call destroys the model made before, so a reference from an earlier call must not be used
  // after it. The image stays 400 by 300 even when a test passes a document of another size.
  EditorModel& model(EditorDocument doc = test::makeDocument(400, 300)) {
    model_ = std::make_unique<EditorModel>(std::move(doc), QImage(400, 300, QImage::Format_ARGB32),
                                           "REC");
    return *model_;
  }
  EditorModel& modelWith(std::vector<Annotation> annotations, double scale = 1) {
    EditorDocument doc = test::makeDocument(400, 300, scale);
    doc.annotations = std::move(annotations);
    return model(doc);
  }

  // Declared first so that it outlives the model, which uses the stored settings.
  test::ScopedEditorDefaults store_;
  std::unique_ptr<EditorModel> model_;
};

TEST_F(EditorModelTest, StartsWithArrowAndTheRememberedPanelOnlyWhenAsked) {
  // Stored as open, yet ignored at first: the panel state counts only once remembering is switched
  // on as well.
  store_->setValue(key::annBackgroundOpen, true);
  EditorModel& m = model();
  EXPECT_EQ(m.tool(), Tool::arrow);
  EXPECT_FALSE(m.selection());
  EXPECT_EQ(m.magnification(), 1.0);
  EXPECT_FALSE(m.showBackdropPanel());
  EXPECT_EQ(m.savedDoc(), m.doc());

  store_->setValue(key::annRememberBackground, true);
  // A new model is built here so that it starts with both settings in place.
  EXPECT_TRUE(model().showBackdropPanel());
  model_->setShowBackdropPanel(false);
  // With remembering on, closing the panel is written back to the store.
  EXPECT_FALSE(store_->value(key::annBackgroundOpen).toBool());
}

TEST_F(EditorModelTest, DrawingToolsDeselectAndSelectKeeps) {
  const Annotation a = makeAnnotation(kind::Rect{{0, 0, 10, 10}});
  EditorModel& m = modelWith({a});
  m.setTool(Tool::select);
  m.setSelection(a.id);
  // Choosing select again must not drop the selection; only the drawing tool below does.
  m.setTool(Tool::select);
  EXPECT_EQ(m.selection(), a.id);
  m.setTool(Tool::rect);
  EXPECT_FALSE(m.selection());
}

TEST_F(EditorModelTest, UndoRestoresBeforeExactlyAndRedoRestoresNew) {
  EditorModel& m = model();
  const EditorDocument before = m.doc();
  EditorDocument next = before;
  next.annotations.push_back(makeAnnotation(kind::Line{{1, 1}, {9, 9}}));
  // The state to return to is passed in and not read from the model, so a caller can name any
  // earlier document as the undo target.
  m.applyDocument(next, before);
  endEvent();
  m.undo().undo();
  EXPECT_EQ(m.doc(), before);
  EXPECT_TRUE(m.undo().canRedo());
  m.undo().redo();
  EXPECT_EQ(m.doc(), next);
  // A second round makes sure that a redo registers its own undo again. The count must still be 1
  // after it.
  m.undo().undo();
  m.undo().redo();
  EXPECT_EQ(m.doc(), next);
  EXPECT_EQ(m.undo().undoCount(), 1);
}

TEST(UndoStack, UndoRegistersRedoAndANewStepDropsRedo) {
  UndoStack stack;
  int value = 0;
  // The setter registers its own inverse. When undo runs that inverse, the setter registers once
  // more, and this time the action becomes the redo. It is a std::function because the inverse has
  // to call the setter by name.
  std::function<void(int)> set = [&](int v) {
    const int old = value;
    value = v;
    stack.registerAction([&, old] { set(old); });
  };
  set(1);
  set(2);  // same event: one step
  QCoreApplication::processEvents();
  set(3);
  QCoreApplication::processEvents();
  stack.undo();
  EXPECT_EQ(value, 2);
  // This step holds two actions and they have to run last to first: back to 1, then to 0. In the
  // order of registration the value would end at 1.
  stack.undo();
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(stack.canUndo());
  stack.redo();
  EXPECT_EQ(value, 2);
  // The step from 2 to 3 is still waiting to be redone.
  EXPECT_EQ(stack.redoCount(), 1);
  set(7);
  EXPECT_FALSE(stack.canRedo());
  stack.undo();  // closes the open step first
  EXPECT_EQ(value, 2);
}

TEST_F(EditorModelTest, OneInputEventIsOneStep) {
  const Annotation a = makeAnnotation(kind::Counter{{5, 5}});
  EditorModel& m = modelWith({a});
  m.setTool(Tool::select);
  m.setSelection(a.id);
  m.nudgeSelection(1, 0);
  m.nudgeSelection(1, 0);  // within the same event
  endEvent();
  m.nudgeSelection(0, 10);
  endEvent();
  m.nudgeSelection(0, 10);
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), 3);
  m.undo().undo();
  m.undo().undo();
  // Two undos take back only the vertical nudges. The horizontal ones share a step, so x is still
  // 5 + 2 = 7.
  EXPECT_TRUE(samePoint(std::get<kind::Counter>(m.doc().annotations[0].kind).center, {7, 5}));
  m.undo().undo();
  EXPECT_TRUE(samePoint(std::get<kind::Counter>(m.doc().annotations[0].kind).center, {5, 5}));

  // Nothing selected: nothing happens and nothing is registered.
  m.setSelection(std::nullopt);
  // The three steps above are all undone by now, so any step found afterwards could only come from
  // this call.
  m.nudgeSelection(1, 1);
  EXPECT_FALSE(m.undo().canUndo());
}

TEST_F(EditorModelTest, DeleteUndoBringsItBackInPlaceAndUndoingAwaySelectionClearsIt) {
  const Annotation a = makeAnnotation(kind::Rect{}), b = makeAnnotation(kind::Ellipse{}),
                   c = makeAnnotation(kind::Line{});
  EditorModel& m = modelWith({a, b, c});
  const EditorDocument original = m.doc();
  m.setTool(Tool::select);
  m.setSelection(b.id);
  m.deleteSelection();
  endEvent();
  EXPECT_EQ(m.doc().annotations.size(), 2u);
  m.undo().undo();
  // Equality includes the order, so the ellipse has to return between its neighbours and not at
  // the end.
  EXPECT_EQ(m.doc(), original);
  // Undo restores the document only; the selection cleared by the delete stays cleared.
  EXPECT_FALSE(m.selection());

  // An unknown identifier changes nothing, registers nothing, and still deselects.
  m.setSelection(QUuid::createUuid());
  const int steps = m.undo().undoCount();
  m.deleteSelection();
  EXPECT_EQ(m.undo().undoCount(), steps);
  EXPECT_FALSE(m.selection());

  // Duplicating at scale 2 puts the copy 20 px off, on top, selected; undoing it deselects.
  EditorModel& m2 = modelWith({a, makeAnnotation(kind::Counter{{50, 50}})}, 2);
  m2.setTool(Tool::select);
  m2.setSelection(a.id);
  m2.duplicateSelection();
  endEvent();
  ASSERT_EQ(m2.doc().annotations.size(), 3u);
  // A reference into the document, so it is read only before the undo below removes the element.
  const Annotation& copy = m2.doc().annotations.back();
  EXPECT_NE(copy.id, a.id);
  EXPECT_EQ(m2.selection(), copy.id);
  EXPECT_TRUE(sameKind(copy.kind, translated(a, 20, 20).kind));
  m2.undo().undo();
  EXPECT_FALSE(m2.selection());
}

TEST_F(EditorModelTest, CropToolCancelAndAspect) {
  EditorModel& m = model();
  m.setTool(Tool::crop);
  EditorDocument dragged = m.doc();
  dragged.crop = QRectF(10, 10, 100, 100);
  // Registers the crop as a finished drag would, with the present document as the way back.
  m.applyDocument(dragged, m.doc());
  endEvent();
  const int steps = m.undo().undoCount();
  m.cancelCrop();
  endEvent();
  EXPECT_FALSE(m.doc().crop);
  EXPECT_EQ(m.tool(), Tool::select);
  // Cancelling is a change like any other and gets its own step, so it can be undone too.
  EXPECT_EQ(m.undo().undoCount(), steps + 1);
  // Cancelling without a change adds no step.
  m.setTool(Tool::crop);
  m.cancelCrop();
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), steps + 1);

  // Without a crop, aspect 1 takes the largest square of the 400 by 300 image, placed at the
  // origin. An existing crop keeps its width, so 100 at 16:9 gives a height of 56.25. No aspect
  // leaves it alone, and a crop without width is removed.
  struct Case {
    std::optional<QRectF> crop;
    std::optional<double> aspect;
    std::optional<QRectF> expected;
  } cases[] = {
      {std::nullopt, 1.0, QRectF(0, 0, 300, 300)},
      {QRectF(10, 10, 100, 100), 16.0 / 9, QRectF(10, 10, 100, 56.25)},
      {QRectF(10, 10, 100, 100), std::nullopt, QRectF(10, 10, 100, 100)},
      {QRectF(10, 10, 0, 100), 2.0, std::nullopt},
  };
  for (const Case& c : cases) {
    EditorDocument doc = test::makeDocument(400, 300);
    doc.crop = c.crop;
    EditorModel& cm = model(doc);
    cm.setCropAspect(c.aspect);
    EXPECT_EQ(cm.cropAspect(), c.aspect);
    // Fatal on purpose: the crop is dereferenced below.
    ASSERT_EQ(cm.doc().crop.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(sameRect(*cm.doc().crop, *c.expected)) << cm.doc().crop->height();
    }
  }
}

TEST_F(EditorModelTest, StylesAreRememberedPerTool) {
  const Annotation image = makeAnnotation(kind::Image{{0, 0, 5, 5}, "a.png"});
  EditorModel& m = modelWith({image});
  Style blue;
  blue.color = {0, 0.478, 1, 1};
  m.setStyle(blue);
  endEvent();
  // Nothing is selected, so the style goes to the store for the arrow tool and the document gets
  // no undo step.
  EXPECT_FALSE(m.undo().canUndo());
  EXPECT_TRUE(store_->hasUserValue("editorStyle.arrow"));
  EXPECT_EQ(m.currentStyle(), blue);
  EXPECT_EQ(m.styleVersion(), 1);

  m.setTool(Tool::select);
  m.setSelection(image.id);
  Style wide;
  wide.strokeWidth = 12;
  m.setStyle(wide);
  // The selected annotation is an image, whose tool is select, so the style is stored there and
  // applied to the image as well.
  EXPECT_EQ(loadToolStyle(Tool::select), wide);
  EXPECT_EQ(m.doc().annotations[0].style, wide);
  EXPECT_EQ(m.styleTool(), Tool::select);

  // One unreadable value discards the whole stored style, and the tool's defaults take over.
  store_->setValue("editorStyle.counter", QByteArray(R"({"blurMode":"x"})"));
  EXPECT_EQ(loadToolStyle(Tool::counter), defaultStyle(Tool::counter));
}

TEST_F(EditorModelTest, PicturesFitHalfTheVisibleArea) {
  EditorDocument doc = test::makeDocument(1000, 800);
  EditorModel& m = model(doc);
  // Half of the 1000 by 800 area is 500 by 400. The width is the tighter limit, so the picture
  // shrinks to a quarter, 500 by 250, and is centred at (250, 275).
  m.addImageAnnotation("big.png", 2000, 1000, 1);
  EXPECT_TRUE(
      sameRect(std::get<kind::Image>(m.doc().annotations.back().kind).rect, {250, 275, 500, 250}));
  EXPECT_EQ(m.tool(), Tool::select);
  EXPECT_EQ(m.selection(), m.doc().annotations.back().id);
  // Pictures get a plain Style and not the one remembered for a tool.
  EXPECT_EQ(m.doc().annotations.back().style, Style{});
  // Already smaller than half the area, so it is centred but not enlarged.
  m.addImageAnnotation("small.png", 100, 50, 1);
  EXPECT_TRUE(
      sameRect(std::get<kind::Image>(m.doc().annotations.back().kind).rect, {450, 375, 100, 50}));
}

TEST_F(EditorModelTest, RebaseMovesAnnotationsAndStartsHistoryOver) {
  const Annotation a = makeAnnotation(kind::Counter{{5, 5}});
  EditorModel& m = modelWith({a});
  // Gives the history a step and, on the next line, the effects a cached entry, so the rebase has
  // something to clear.
  m.applyDocument(m.doc(), test::makeDocument());
  m.effects().storeMisc("edge|x", 1);
  m.rebase(QImage(50, 60, QImage::Format_ARGB32), -20, 40);
  EXPECT_FALSE(m.undo().canUndo());
  // The moved document counts as the saved one, so a rebase alone doesn't look like an unsaved
  // edit.
  EXPECT_EQ(m.savedDoc(), m.doc());
  EXPECT_EQ(m.effects().miscCount(), 0);
  EXPECT_EQ(m.doc().pixelSize, QSizeF(50, 60));
  // The offset is added as it is: 5 - 20 = -15 and 5 + 40 = 45. A position outside the image is
  // kept and not clamped.
  EXPECT_TRUE(samePoint(std::get<kind::Counter>(m.doc().annotations[0].kind).center, {-15, 45}));
}

TEST_F(EditorModelTest, EqualDocumentNotifiesNobodyButStillCallsOnChange) {
  EditorModel& m = model();
  int changes = 0;
  m.onChange = [&] { ++changes; };
  QSignalSpy spy(&m, &EditorModel::docChanged);
  m.setDoc(m.doc());
  // The signal is held back when nothing changed, but the callback runs on every call, so its
  // handler must cope with an unchanged document.
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace orvixel
