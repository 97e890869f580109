#include "Orvixel/editor-window/ColorDropdown.h"
#include "Orvixel/editor-window/ColorWell.h"
#include "Orvixel/editor-window/Dropdown.h"
#include "Orvixel/editor-window/OptionsDropdown.h"
#include "Orvixel/editor-window/Segmented.h"
#include "Orvixel/editor-window/SwatchButton.h"
#include "Orvixel/editor/ToolStyle.h"
#include "tests/editor-window/PanelFixtures.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>

namespace orvixel {
namespace {

using test::endEvent;
using test::makeAnnotation;

constexpr Rgba kRed{1.0, 0.231, 0.188, 1.0};

class StyleDropdownsTest : public test::PanelTest {
 protected:
  // The dropdowns decide their own visibility inside a parent.
  template <typename T>
  T& place(EditorModel& m) {
    auto* control = new T(m, &host_);
    return *control;
  }
  QList<SwatchButton*> swatches(ColorDropdown& d) {
    return d.dropdown()->content()->findChildren<SwatchButton*>();
  }

  QWidget host_;
};

TEST_F(StyleDropdownsTest, ColourSwatchesAndTheWellSetAnOpaqueColour) {
  const Annotation rect = makeAnnotation(kind::Rect{{0, 0, 50, 50}});
  EditorModel& m = modelWith({rect});
  m.setTool(Tool::select);
  m.setSelection(rect.id);
  ColorDropdown& d = place<ColorDropdown>(m);
  d.dropdown()->click();
  EXPECT_TRUE(d.dropdown()->isOpen());
  endEvent();

  swatches(d)[4]->click();  // Blue
  EXPECT_EQ(m.doc().annotations[0].style.color, orvixel::palette()[4].color);
  EXPECT_TRUE(swatches(d)[4]->isMarked());
  EXPECT_FALSE(swatches(d)[0]->isMarked());
  EXPECT_TRUE(d.dropdown()->isOpen()) << "the popover stays open";
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), 1);

  // A colour from the chooser with transparency lands opaque; close to red marks no swatch.
  auto* well = d.dropdown()->content()->findChild<ColorWell*>();
  well->click();
  ASSERT_TRUE(well->chooser());
  well->chooser()->setCurrentColor(QColor::fromRgbF(1.0f, 0.24f, 0.188f, 0.5f));
  const Rgba picked = m.doc().annotations[0].style.color;
  EXPECT_EQ(picked.a, 1.0);
  EXPECT_NEAR(picked.g, 0.24, 0.01);
  for (SwatchButton* s : swatches(d))
    EXPECT_FALSE(s->isMarked()) << s->accessibleName().toStdString();

  store_->setValue(key::annColorNames, true);
  EXPECT_EQ(d.dropdown()->findChild<QLabel*>()->text(), QStringLiteral("Custom"));
  EXPECT_TRUE(d.dropdown()->findChild<QLabel*>()->isVisibleTo(d.dropdown()));
  well->chooser()->close();
}

TEST_F(StyleDropdownsTest, WithNothingSelectedAColourIsRememberedForTheTool) {
  const Annotation arrow = makeAnnotation(kind::Arrow{{0, 0}, {40, 40}});
  EditorModel& m = modelWith({arrow});
  m.setTool(Tool::select);
  ColorDropdown& d = place<ColorDropdown>(m);
  EXPECT_TRUE(d.isVisibleTo(&host_));
  swatches(d)[3]->click();
  EXPECT_EQ(loadToolStyle(Tool::select).color, orvixel::palette()[3].color);
  EXPECT_EQ(m.doc().annotations[0].style.color, kRed);
  EXPECT_FALSE(m.undo().canUndo());
}

TEST_F(StyleDropdownsTest, VisibilityFollowsTheStyleTool) {
  struct Case {
    Tool tool;
    bool color, options;
  };
  const std::vector<Case> cases = {
      {Tool::select, true, false},  {Tool::rect, true, true},   {Tool::ellipse, true, true},
      {Tool::text, true, true},     {Tool::blur, false, true},  {Tool::highlight, true, false},
      {Tool::counter, true, false}, {Tool::crop, false, false},
  };
  EditorModel& m = model();
  ColorDropdown& color = place<ColorDropdown>(m);
  OptionsDropdown& options = place<OptionsDropdown>(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(caseName(c.tool).toStdString());
    m.setTool(c.tool);
    EXPECT_EQ(color.isVisibleTo(&host_), c.color);
    EXPECT_EQ(options.isVisibleTo(&host_), c.options);
  }
}

TEST_F(StyleDropdownsTest, OptionsOfShapesTextAndBlur) {
  EditorModel& m = model();
  OptionsDropdown& d = place<OptionsDropdown>(m);
  QWidget* form = d.dropdown()->content();
  auto* fill = form->findChild<QCheckBox*>();
  const auto combos = form->findChildren<QComboBox*>();
  QComboBox* background = combos.at(0);
  QComboBox* textColor = combos.at(1);
  auto* blur = form->findChild<Segmented*>();
  QLabel* note = nullptr;  // the one wrapping label: the blur mode's explanation
  for (QLabel* label : form->findChildren<QLabel*>())
    if (label->wordWrap()) note = label;
  ASSERT_TRUE(note);
  auto shownInForm = [&](QWidget* w) { return w->isVisibleTo(form); };

  m.setTool(Tool::ellipse);
  EXPECT_TRUE(shownInForm(fill));
  EXPECT_FALSE(shownInForm(background));
  fill->click();
  EXPECT_TRUE(loadToolStyle(Tool::ellipse).filled);

  m.setTool(Tool::text);
  EXPECT_FALSE(shownInForm(fill));
  EXPECT_TRUE(shownInForm(background));
  EXPECT_FALSE(shownInForm(textColor)) << "no text colour without a background";
  background->setCurrentIndex(1);
  emit background->activated(1);
  EXPECT_EQ(loadToolStyle(Tool::text).textBackground, TextBackground::solid);
  EXPECT_TRUE(shownInForm(textColor));
  EXPECT_EQ(textColor->currentText(), QStringLiteral("Auto"));
  textColor->setCurrentIndex(8);
  emit textColor->activated(8);
  EXPECT_EQ(loadToolStyle(Tool::text).textColor, orvixel::palette()[7].color);

  m.setTool(Tool::blur);
  EXPECT_TRUE(shownInForm(blur));
  EXPECT_EQ(blur->current(), 0);
  EXPECT_EQ(note->text(), QStringLiteral("Averaged, randomized blocks that can't be reversed."));
  blur->findChildren<QAbstractButton*>().at(1)->click();
  EXPECT_EQ(loadToolStyle(Tool::blur).blurMode, BlurMode::smooth);
  EXPECT_TRUE(note->text().startsWith(QStringLiteral("Smooth blur can sometimes be reversed.")));
}

}  // namespace
}  // namespace orvixel
