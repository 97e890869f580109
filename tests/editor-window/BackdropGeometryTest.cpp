/*
 * Works the backdrop geometry controls as a user would and checks the document, the captions and
 * the undo stack. The controls edit the document held by the model, and the undo count shows which
 * changes were joined into one step. Gestures end with a turn of the event loop, which has to
 * happen before the steps are counted. The last test starts from the whole panel and follows its
 * choices into the rendered picture.
 */
#include "Orvixel/editor-window/BackdropGeometry.h"
#include "Orvixel/editor-window/BackdropPanel.h"
#include "Orvixel/editor-window/BackdropTile.h"
#include "Orvixel/editor/Renderer.h"
#include "tests/editor-window/PanelFixtures.h"
#include "tests/editor/GoldenImage.h"
#include "tests/editor/RenderFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

namespace orvixel {
namespace {

using test::endEvent;
using Field = BackdropGeometry::Field;

// Sliders hold whole numbers, so positions are in fractions of a point and the tests multiply by
// this.
constexpr int kStep = BackdropGeometry::kStepsPerPoint;

class BackdropGeometryTest : public test::PanelTest {
 protected:
  // A second call destroys the controls of the first, so references to them don't outlive it.
  BackdropGeometry& geometry(EditorModel& m) {
    geometry_ = std::make_unique<BackdropGeometry>(m);
    return *geometry_;
  }
  // A drag through the positions, in points; the event loop turns between moves.
  void drag(QSlider* slider, std::initializer_list<double> points) {
    // While the slider is held down its moves belong to one drag; letting go ends the drag.
    slider->setSliderDown(true);
    for (double p : points) {
      slider->setSliderPosition(int(p * kStep));
      endEvent();
    }
    slider->setSliderDown(false);
    endEvent();
  }
  void chooseRatio(BackdropGeometry& g, const char* label) {
    const int index = g.ratio()->findText(QString::fromLatin1(label));
    g.ratio()->setCurrentIndex(index);
    // Qt sends activated for a user's choice but not for setCurrentIndex, so it has to be sent by
    // hand.
    emit g.ratio()->activated(index);
    endEvent();
  }

  // A member of this class and so destroyed before those of the base, such as model_.
  std::unique_ptr<BackdropGeometry> geometry_;
};

TEST_F(BackdropGeometryTest, WithoutBackdropTheControlsShowTheDefault) {
  EditorModel& m = model();
  BackdropGeometry& g = geometry(m);
  const QStringList texts = {
      g.sliderText(Field::padding)->text(), g.sliderText(Field::inset)->text(),
      g.sliderText(Field::shadow)->text(), g.sliderText(Field::corners)->text()};
  EXPECT_EQ(texts, (QStringList{"Padding  64", "Inset  0", "Shadow  50", "Corners  12"}));
  EXPECT_EQ(g.slider(Field::padding)->value(), 64 * kStep);
  EXPECT_FALSE(g.autoBalance()->isChecked());
  EXPECT_FALSE(g.alignmentGrid()->isEnabled());
  EXPECT_EQ(g.alignmentGrid()->toolTip(),
            QStringLiteral("Pick a ratio to align the capture inside it"));
  EXPECT_EQ(g.ratio()->currentText(), QStringLiteral("Auto"));
}

TEST_F(BackdropGeometryTest, ADragIsOneUndoStep) {
  EditorModel& m = model();
  BackdropGeometry& g = geometry(m);

  // With no backdrop, a drag makes the default one; undoing it takes it away again.
  drag(g.slider(Field::shadow), {60, 70.4});
  ASSERT_TRUE(m.doc().backdrop);
  EXPECT_EQ(m.doc().backdrop->shadow, 70);
  EXPECT_EQ(m.doc().backdrop->fill, BackdropFill(fill::Gradient{0}));
  EXPECT_EQ(m.undo().undoCount(), 1);
  EXPECT_EQ(g.sliderText(Field::shadow)->text(), QStringLiteral("Shadow  70"));
  m.undo().undo();
  EXPECT_FALSE(m.doc().backdrop);

  // Brings the default backdrop back, so the padding drags start from 64.
  m.undo().redo();
  const int steps = m.undo().undoCount();
  // Passes through 72 and 80 but ends at the 64 it began with, so no step is left.
  drag(g.slider(Field::padding), {72, 80, 64});
  EXPECT_EQ(m.undo().undoCount(), steps) << "a drag ending where it began";
  drag(g.slider(Field::padding), {70, 80});
  EXPECT_EQ(m.undo().undoCount(), steps + 1);
  // One undo goes back to 64 and not to 70, so the moves in between left no steps of their own.
  m.undo().undo();
  EXPECT_EQ(m.doc().backdrop->padding, 64);
}

TEST_F(BackdropGeometryTest, KeyboardMovesRoundAndAreOneStepEach) {
  EditorModel& m = model();
  BackdropGeometry& g = geometry(m);
  struct Case {
    int position;
    double stored;
  };
  for (const Case& c : {Case{1250, 13}, Case{1251, 13}, Case{1249, 12}}) {
    // setValue without holding the slider down is what a key press does, so each call is an edit
    // by itself. Position 1250 is 12.5 points and goes up to 13, 1249 goes down to 12.
    g.slider(Field::corners)->setValue(c.position);
    endEvent();
    EXPECT_EQ(m.doc().backdrop->cornerRadius, c.stored) << c.position;
  }
  EXPECT_EQ(m.undo().undoCount(), 2) << "1251 rounds to the 13 already stored";
}

TEST_F(BackdropGeometryTest, AlignmentRatioAndAutoBalance) {
  EditorModel& m = model();
  BackdropGeometry& g = geometry(m);
  chooseRatio(g, "16:9");
  EXPECT_EQ(m.doc().backdrop->ratio, 16.0 / 9.0);
  EXPECT_TRUE(g.alignmentGrid()->isEnabled());
  EXPECT_EQ(g.alignmentGrid()->toolTip(), QStringLiteral("Where the capture sits"));

  g.alignmentCells()[2]->click();
  endEvent();
  EXPECT_EQ(m.doc().backdrop->alignment, 2);
  const int steps = m.undo().undoCount();
  g.alignmentCells()[2]->click();
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), steps) << "the cell in force";

  chooseRatio(g, "Auto");
  EXPECT_FALSE(g.alignmentGrid()->isEnabled());
  EXPECT_EQ(m.doc().backdrop->alignment, 2) << "kept while no ratio";
  chooseRatio(g, "9:16");
  EXPECT_EQ(m.doc().backdrop->ratio, 0.5625);

  // Two clicks end where they began yet count as two steps, unlike a drag, because each click is a
  // finished edit.
  const int before = m.undo().undoCount();
  g.autoBalance()->click();
  endEvent();
  EXPECT_TRUE(m.doc().backdrop->autoBalance);
  g.autoBalance()->click();
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), before + 2);
}

// A backdrop set up in the panel is what the finished picture shows.
TEST_F(BackdropGeometryTest, TheRenderShowsWhatThePanelChose) {
  // Replaces the fixture's model before the panel is built on it, so that the picture has a fixed
  // size and pattern.
  model_ = std::make_unique<EditorModel>(test::makeDocument(120, 80, 1),
                                         test::patternImage(120, 80), "REC");
  EditorModel& m = *model_;
  BackdropPanel panel(m);
  panel.gradientTiles()[5]->click();
  // These controls belong to the panel, so geometry() isn't called here.
  BackdropGeometry& g = *panel.geometry();
  drag(g.slider(Field::padding), {24});
  drag(g.slider(Field::corners), {20});
  drag(g.slider(Field::shadow), {90});
  chooseRatio(g, "16:9");
  g.alignmentCells()[6]->click();
  endEvent();

  // Starts from the default backdrop, so a field that the panel changed without being asked would
  // show up as a difference.
  Backdrop expected;
  expected.fill = fill::Gradient{5};
  expected.padding = 24;
  expected.cornerRadius = 20;
  expected.shadow = 90;
  expected.ratio = 16.0 / 9.0;
  expected.alignment = 6;
  EXPECT_EQ(m.doc().backdrop, expected);
  const auto rendered = renderToImage(m.doc(), m.base(), m.effects());
  ASSERT_TRUE(rendered);
  // Width and height are whole pixels, so the ratio is seldom exact: 178 by 100 gives 1.78 against
  // 1.7778.
  EXPECT_NEAR(double(rendered->width()) / rendered->height(), 16.0 / 9.0, 0.02);
  test::expectGoldenImage(*rendered, QStringLiteral(ORVIXEL_PANEL_GOLDEN_DIR),
                          QStringLiteral(ORVIXEL_PANEL_GOLDEN_DIFF_DIR),
                          QStringLiteral("panel-gradient-16x9"));
}

}  // namespace
}  // namespace orvixel
