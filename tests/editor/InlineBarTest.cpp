/*
 * Checks that the annotation bar and its model stay in step: clicks change the model or report an
 * answer, and a new tool, selection or style changes what the bar shows. Each test gets a new
 * model and a bar inside a host that refits itself and counts its placements. Controls are found
 * by accessible name, so the tests depend on those labels, shortcuts included. Action clicks
 * collect in `answers`, while style clicks are read back from the model.
 */
#include "DocumentFixtures.h"
#include "ScopedEditorDefaults.h"

#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/InlineBar.h"
#include "Orvixel/editor/SelfSizingHost.h"
#include "Orvixel/editor/SizeStepper.h"
#include "tests/support/Eventually.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::makeAnnotation;
using test::makeDocument;

class InlineBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage base(400, 300, QImage::Format_ARGB32);
    base.fill(Qt::gray);
    model = std::make_unique<EditorModel>(makeDocument(), base, QString());
    bar = new InlineBar(*model, [this](InlineAnswer a) { answers.push_back(a); });
    host = std::make_unique<SelfSizingHost>(bar, nullptr);
    // Set before the host is shown, so that placements from showing it onwards run through this
    // callback and are counted.
    host->place = [this](SelfSizingHost* h) {
      h->fitToContent();
      ++placed;
    };
    host->show();
  }

  // The bar's button or picker segment with this accessible name.
  QAbstractButton* button(const QString& name) const {
    // Hidden buttons are found as well, which is why shown() tests visibility separately. The
    // result is null when no name matches.
    for (auto* b : bar->findChildren<QAbstractButton*>())
      if (b->accessibleName() == name) return b;
    return nullptr;
  }
  bool shown(const QString& name) const {
    QAbstractButton* b = button(name);
    // Visibility is asked relative to the bar, so the result does not depend on the window really
    // being on screen.
    return b && b->isVisibleTo(bar);
  }
  SizeStepper* stepper() const {
    // Only a stepper that is showing counts; null means that the current tool or selection has no
    // size.
    for (auto* s : bar->findChildren<SizeStepper*>())
      if (s->isVisibleTo(bar)) return s;
    return nullptr;
  }
  void click(const QString& name) {
    QAbstractButton* b = button(name);
    // A failed assertion leaves only this helper, before the null pointer is used; the calling
    // test goes on.
    ASSERT_TRUE(b) << name.toStdString();
    b->click();
  }
  void select(Annotation a) {
    EditorDocument next = model->doc();
    next.annotations.push_back(a);
    // The annotation has to be in the document before its id can be selected.
    model->setDoc(next);
    model->setSelection(a.id);
  }

  test::ScopedEditorDefaults defaults;
  // Declared before host and so destroyed after it, because the bar inside the host works on this
  // model.
  std::unique_ptr<EditorModel> model;
  InlineBar* bar = nullptr;
  std::unique_ptr<SelfSizingHost> host;
  std::vector<InlineAnswer> answers;
  int placed = 0;
};

TEST_F(InlineBarTest, OffersTheToolsInItsOrderAndEveryAction) {
  QStringList tools;
  for (Tool t : InlineBar::tools()) tools << caseName(t);
  EXPECT_EQ(tools.join(' '), "select arrow line rect ellipse pencil text highlight blur counter");
  EXPECT_TRUE(button("Arrow (A)")->isChecked()) << "a run starts with the arrow";
  click("Rectangle (R)");
  EXPECT_EQ(model->tool(), Tool::rect);
  EXPECT_TRUE(button("Rectangle (R)")->isChecked());
  EXPECT_FALSE(button("Arrow (A)")->isChecked());
  for (const char* name : {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Black", "White"})
    EXPECT_TRUE(shown(name)) << name;

  click("Open in editor (Ctrl+E)");
  click("Upload (Ctrl+U)");
  click("Save (Ctrl+S)");
  click("Copy (Ctrl+C)");
  click("Cancel (Esc)");
  click("Done (Return)");
  // Answers arrive in click order, and cancelling is the empty one. A click only reports, so one
  // bar can give all six.
  const std::vector<InlineAnswer> expected = {InlineAction::editor, InlineAction::upload,
                                              InlineAction::save,   InlineAction::copy,
                                              std::nullopt,         InlineAction::done};
  EXPECT_EQ(answers, expected);
}

TEST_F(InlineBarTest, SizeGroupFollowsTheStyleTool) {
  model->setTool(Tool::select);
  EXPECT_FALSE(stepper()) << "select with nothing selected has no size";
  EXPECT_FALSE(shown("None"));
  // The select tool has no size of its own; the group follows the kind of the selected annotation.
  select(makeAnnotation(kind::Rect{QRectF(0, 0, 50, 50)}));
  ASSERT_TRUE(stepper());
  EXPECT_EQ(stepper()->accessibleName(), "Line width");
  model->setSelection(std::nullopt);
  model->setTool(Tool::counter);
  ASSERT_TRUE(stepper());
  EXPECT_EQ(stepper()->accessibleName(), "Text size");
  EXPECT_EQ(stepper()->size(), 16);
  model->setTool(Tool::blur);
  EXPECT_FALSE(stepper());

  // A step writes through the style: the selected annotation changes in one undo step.
  model->setTool(Tool::select);
  select(makeAnnotation(kind::Line{QPointF(0, 0), QPointF(40, 40)}));
  // Read just before the click, so that the comparison counts this one change and not the tool
  // switches above.
  const int tick = bar->styleTick();
  stepper()->findChildren<QAbstractButton*>().last()->click();  // larger
  EXPECT_EQ(model->currentStyle().strokeWidth, 5);
  EXPECT_EQ(model->doc().annotations.back().style.strokeWidth, 5);
  EXPECT_EQ(bar->styleTick(), tick + 1);
  EXPECT_TRUE(model->undo().canUndo());
}

TEST_F(InlineBarTest, TextOptionsShowThePickersAndTheBarIsPlacedAgain) {
  model->setTool(Tool::text);
  ASSERT_TRUE(stepper());
  EXPECT_EQ(stepper()->accessibleName(), "Text size");
  EXPECT_TRUE(shown("None"));
  EXPECT_FALSE(shown("Fill"));
  const int width = host->width();
  // Choosing the text tool may already have placed the bar, so counting starts again here.
  placed = 0;
  click("Solid");
  EXPECT_EQ(model->currentStyle().textBackground, TextBackground::solid);
  EXPECT_TRUE(shown("Fill"));
  // The new placement comes through the event loop and not within the click, so the width is
  // compared only after it.
  ASSERT_TRUE(test::eventually([&] { return placed > 0; }));
  EXPECT_GT(host->width(), width) << "the bar widens and is placed again";

  // With "Text" the swatches set the text colour; without a background the fill again.
  click("Text");
  EXPECT_TRUE(bar->editsTextColor());
  click("Blue");
  // The palette follows the swatch order red, orange, yellow, green, blue, so index 4 is blue and
  // 3, used below, is green.
  EXPECT_EQ(model->currentStyle().textColor, orvixel::palette()[4].color) << "the palette's blue";
  EXPECT_TRUE(button("Blue")->isChecked());
  click("None");
  EXPECT_FALSE(shown("Fill"));
  // The choice of "Text" is remembered while there is no background, but it has no effect then:
  // the swatch sets `color` and not `textColor`.
  EXPECT_TRUE(bar->coloringText());
  EXPECT_FALSE(bar->editsTextColor());
  click("Green");
  EXPECT_EQ(model->currentStyle().color, orvixel::palette()[3].color);
}

TEST_F(InlineBarTest, SwatchWithNothingSelectedIsRememberedWithoutAnUndoStep) {
  model->setTool(Tool::ellipse);
  const EditorDocument before = model->doc();
  click("Purple");
  EXPECT_EQ(model->doc(), before);
  EXPECT_FALSE(model->undo().canUndo());
  EXPECT_TRUE(button("Purple")->isChecked());
  // Leaving the tool and coming back shows that the colour was stored for the ellipse and not just
  // held in the current style.
  model->setTool(Tool::arrow);
  model->setTool(Tool::ellipse);
  EXPECT_EQ(model->currentStyle().color, orvixel::palette()[5].color);
}

TEST_F(InlineBarTest, UndoButtonUndoesTheLastStep) {
  const EditorDocument empty = model->doc();
  EditorDocument drawn = empty;
  drawn.annotations.push_back(makeAnnotation(kind::Rect{QRectF(0, 0, 5, 5)}));
  model->applyDocument(drawn, empty);
  click("Undo (Ctrl+Z)");
  EXPECT_EQ(model->doc(), empty);
  // Undo acts on the model alone; an answer here would end the run.
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace orvixel
