#include "Orvixel/editor-window/BoxButton.h"
#include "Orvixel/editor-window/ColorDropdown.h"
#include "Orvixel/editor-window/CropOptions.h"
#include "Orvixel/editor-window/OptionsDropdown.h"
#include "Orvixel/editor-window/StyleControls.h"
#include "Orvixel/editor-window/ToolButton.h"
#include "Orvixel/editor-window/ToolbarRow.h"
#include "Orvixel/editor-window/ToolbarRowHost.h"
#include "Orvixel/editor/SizeStepper.h"
#include "Orvixel/editor/ToolStyle.h"
#include "tests/editor-window/PanelFixtures.h"

#include <QMenu>
#include <QToolButton>

namespace orvixel {
namespace {

using test::endEvent;
using test::makeAnnotation;

class FakeHost : public ToolbarRowHost {
 public:
  void hideWindow() override { calls.push_back("hide"); }
  QCoro::Task<> addScreenshot() override {
    calls.push_back("screenshot");
    co_return;
  }
  void chooseImageFile() override { calls.push_back("file"); }

  std::vector<std::string> calls;
};

class ToolbarRowTest : public test::PanelTest {
 protected:
  ToolbarRow& row(EditorModel& m) {
    row_ = std::make_unique<ToolbarRow>(m, host_);
    return *row_;
  }

  // What group 3 shows: colour, the size field the stepper edits, options, crop options.
  struct Shown {
    bool color;
    SizeField size;
    bool options;
    bool crop;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown(ToolbarRow& r) {
    SizeField size = SizeField::none;
    if (SizeStepper* stepper = r.sizeStepper(); stepper && stepper->parentWidget()->isVisibleTo(&r))
      size = stepper->accessibleName() == QStringLiteral("Text size") ? SizeField::fontSize
                                                                      : SizeField::strokeWidth;
    return {r.colorDropdown()->isVisibleTo(&r), size, r.optionsDropdown()->isVisibleTo(&r),
            r.cropOptions()->isVisibleTo(&r)};
  }

  FakeHost host_;
  std::unique_ptr<ToolbarRow> row_;
};

TEST_F(ToolbarRowTest, ShowsTheControlsOfTheStyleTool) {
  using S = SizeField;
  struct Case {
    Tool tool;
    Shown expected;
  };
  const std::vector<Case> cases = {
      {Tool::select, {true, S::none, false, false}},
      {Tool::arrow, {true, S::strokeWidth, false, false}},
      {Tool::line, {true, S::strokeWidth, false, false}},
      {Tool::pencil, {true, S::strokeWidth, false, false}},
      {Tool::rect, {true, S::strokeWidth, true, false}},
      {Tool::ellipse, {true, S::strokeWidth, true, false}},
      {Tool::text, {true, S::fontSize, true, false}},
      {Tool::blur, {false, S::none, true, false}},
      {Tool::highlight, {true, S::none, false, false}},
      {Tool::counter, {true, S::fontSize, false, false}},
      {Tool::crop, {false, S::none, false, true}},
  };
  EditorModel& m = model();
  ToolbarRow& r = row(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(caseName(c.tool).toStdString());
    m.setTool(c.tool);
    EXPECT_TRUE(shown(r) == c.expected);
    EXPECT_EQ(r.cropSwitch()->isActive(), c.tool == Tool::crop);
  }
  m.setTool(Tool::rect);
  EXPECT_TRUE(shown(r) == (Shown{true, S::strokeWidth, true, false})) << "back from crop";
}

TEST_F(ToolbarRowTest, ASelectedAnnotationDecidesTheStyleControlsButNotTheHighlight) {
  Style big;
  big.fontSize = 40;
  const Annotation text = makeAnnotation(kind::Text{{10, 10}, "hi"}, big);
  const Annotation picture = makeAnnotation(kind::Image{{0, 0, 50, 50}, "p.png"});
  EditorModel& m = modelWith({text, picture});
  ToolbarRow& r = row(m);
  m.setTool(Tool::select);
  m.setSelection(text.id);
  EXPECT_TRUE(shown(r) == (Shown{true, SizeField::fontSize, true, false}));
  for (ToolButton* b : r.toolGroup()->buttons())
    EXPECT_EQ(b->isCurrent(), b->tool() == Tool::select);

  // The stepper edits the selected text's size, as one undo step.
  endEvent();
  r.sizeStepper()->findChildren<QToolButton*>().at(1)->click();
  EXPECT_EQ(m.doc().annotations[0].style.fontSize, 48);
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), 1);

  m.setSelection(picture.id);
  EXPECT_TRUE(shown(r) == (Shown{false, SizeField::none, false, false}))
      << "a picture has no style";
}

TEST_F(ToolbarRowTest, StepperWithoutSelectionChangesOnlyTheRememberedStyle) {
  const Annotation arrow = makeAnnotation(kind::Arrow{{0, 0}, {50, 50}});
  EditorModel& m = modelWith({arrow});
  ToolbarRow& r = row(m);
  m.setTool(Tool::line);
  r.sizeStepper()->findChildren<QToolButton*>().at(0)->click();  // 4 → 3
  EXPECT_EQ(loadToolStyle(Tool::line).strokeWidth, 3);
  EXPECT_EQ(r.sizeStepper()->size(), 3);
  EXPECT_EQ(m.doc().annotations[0].style.strokeWidth, 4);
  EXPECT_FALSE(m.undo().canUndo());
}

TEST_F(ToolbarRowTest, ToolButtonsSwitchesAndTheAddMenu) {
  EditorDocument doc = test::makeDocument(400, 300);
  doc.crop = QRectF(10, 10, 100, 100);
  EditorModel& m = model(doc);
  ToolbarRow& r = row(m);

  const auto& buttons = r.toolGroup()->buttons();
  ASSERT_EQ(buttons.size(), 10u);
  EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Arrow (A)"));
  EXPECT_EQ(buttons[9]->toolTip(), QStringLiteral("Step counter (N)"));
  EXPECT_EQ(buttons[3]->accessibleName(), QStringLiteral("Pencil"));
  buttons[4]->click();
  EXPECT_EQ(m.tool(), Tool::rect);
  EXPECT_TRUE(buttons[4]->isCurrent());

  // The crop switch enters crop and leaves it for select, keeping the rectangle.
  r.cropSwitch()->click();
  EXPECT_EQ(m.tool(), Tool::crop);
  m.applyDocument(
      [&] {
        EditorDocument d = m.doc();
        d.crop = QRectF(20, 20, 50, 50);
        return d;
      }(),
      m.doc());
  r.cropSwitch()->click();
  EXPECT_EQ(m.tool(), Tool::select);
  EXPECT_EQ(m.doc().crop, QRectF(20, 20, 50, 50));

  // The backdrop switch flips the panel and remembers it for the next editor.
  r.backdropSwitch()->click();
  EXPECT_TRUE(m.showBackdropPanel());
  EXPECT_TRUE(r.backdropSwitch()->isActive());
  EXPECT_TRUE(store_->value(key::annBackgroundOpen).toBool());
  r.backdropSwitch()->click();
  EXPECT_FALSE(store_->value(key::annBackgroundOpen).toBool());

  // The window is hidden before the screenshot is taken.
  const auto actions = r.addMenu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Take Screenshot"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Choose From File…"));
  actions[0]->trigger();
  actions[1]->trigger();
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"hide", "screenshot", "file"}));
  EXPECT_EQ(r.addButton()->toolTip(), QStringLiteral("Add screenshot"));
}

TEST_F(ToolbarRowTest, WidthFollowsTheCurrentTool) {
  EditorModel& m = model();
  ToolbarRow& r = row(m);
  m.setTool(Tool::highlight);
  const int highlight = r.sizeHint().width();
  m.setTool(Tool::text);
  EXPECT_GT(r.sizeHint().width(), highlight) << "text adds a stepper and options";
}

}  // namespace
}  // namespace orvixel
