#include "EditorFixture.h"

#include "Orvixel/editor-window/BottomBar.h"
#include "Orvixel/editor-window/EditorView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

namespace orvixel {
namespace {

using test::EditorTest;

TEST(MagnificationReadout, WholePercentsWithHalvesRoundedUp) {
  for (const auto& [magnification, text] :
       {std::pair{1.0, "100%"}, {0.7197, "72%"}, {0.05, "5%"}, {8.0, "800%"}, {0.475, "48%"}}) {
    EXPECT_EQ(magnificationReadout(magnification), QString::fromLatin1(text)) << magnification;
  }
}

class BottomBarTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    editor = open(storedCapture(300, 200));
    ASSERT_TRUE(editor);
    bar = editor->window()->view()->bottomBar();
  }
  EditorController* editor = nullptr;
  BottomBar* bar = nullptr;
};

TEST_F(BottomBarTest, TypingDisablesTheWholeRowShortcutsIncluded) {
  editor->model().setIsEditingText(true);
  EXPECT_FALSE(bar->isEnabled());
  for (QAction* action : bar->actions())
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  editor->model().setIsEditingText(false);
  for (QAction* action : bar->actions())
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  // Nothing to undo or redo: still enabled, and clicking does nothing.
  bar->action("undo")->trigger();
  bar->action("redo")->trigger();
}

TEST_F(BottomBarTest, TheStatusShowsOnOneLineOnlyWhileSet) {
  EXPECT_FALSE(bar->statusLabel()->isVisibleTo(bar));
  editor->model().setStatus(QString(300, QChar('x')));
  EXPECT_TRUE(bar->statusLabel()->isVisibleTo(bar));
  EXPECT_FALSE(bar->statusLabel()->wordWrap());
  EXPECT_LT(bar->statusLabel()->sizeHint().width(), 400);
}

TEST_F(BottomBarTest, TheZoomMenuSendsItsCommandsAndTheTitleFollowsTheModel) {
  QStringList shortcuts;
  for (QAction* action : bar->zoomMenu()->menu()->actions())
    shortcuts << action->shortcut().toString();
  EXPECT_EQ(shortcuts, QStringList({"Ctrl+9", "Ctrl+0", "Ctrl+=", "Ctrl+-"}));
  bar->action("zoomIn")->trigger();
  EXPECT_EQ(bar->zoomMenu()->text(), magnificationReadout(editor->model().magnification()));
  bar->action("actual")->trigger();
  EXPECT_EQ(bar->zoomMenu()->text(), QStringLiteral("100%"));
}

TEST_F(BottomBarTest, UndoAndRedoActOnTheModel) {
  const EditorDocument empty = editor->model().doc();
  drawArrow(editor->model());
  bar->action("undo")->trigger();
  EXPECT_EQ(editor->model().doc(), empty);
  bar->action("redo")->trigger();
  EXPECT_EQ(editor->model().doc().annotations.size(), 1u);
}

}  // namespace
}  // namespace orvixel

namespace orvixel {
namespace {

TEST_F(EditorTest, TheBackdropPanelIsMadeAnewEachTimeItIsShown) {
  EditorController* editor = open(storedCapture());
  ASSERT_TRUE(editor);
  EditorView* view = editor->window()->view();
  EXPECT_FALSE(view->backdropPanel());
  editor->model().setShowBackdropPanel(true);
  QPointer<QWidget> first = view->backdropPanel();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisibleTo(view));
  editor->model().setShowBackdropPanel(false);
  EXPECT_FALSE(first);
  editor->model().setShowBackdropPanel(true);
  EXPECT_TRUE(view->backdropPanel());
}

// The flag switches the panel at once; only its width follows, easing out over 0.15 s.
TEST_F(EditorTest, TheBackdropPanelSlidesInAndOut) {
  EditorView::setPanelAnimated(true);
  EditorController* editor = open(storedCapture());
  ASSERT_TRUE(editor);
  EditorView* view = editor->window()->view();
  ASSERT_TRUE(view->isVisible());
  const auto slide = [](QWidget* panel) {
    return panel->findChild<QVariantAnimation*>(QStringLiteral("panelSlide"));
  };

  editor->model().setShowBackdropPanel(true);
  QPointer<QWidget> panel = view->backdropPanel();
  ASSERT_TRUE(panel && slide(panel));
  const int full = slide(panel)->endValue().toInt();
  EXPECT_GT(full, 200);
  EXPECT_EQ(panel->maximumWidth(), 0);
  slide(panel)->setCurrentTime(75);
  EXPECT_GT(panel->maximumWidth(), full / 2) << "easing out: more than half way at half time";
  EXPECT_LT(panel->maximumWidth(), full);
  slide(panel)->setCurrentTime(150);
  EXPECT_EQ(panel->minimumWidth(), full);
  EXPECT_EQ(panel->maximumWidth(), full);

  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  editor->model().setShowBackdropPanel(false);
  EXPECT_FALSE(view->backdropPanel());
  ASSERT_TRUE(panel && slide(panel));
  EXPECT_EQ(slide(panel)->endValue().toInt(), 0);
  slide(panel)->setCurrentTime(150);
  EXPECT_FALSE(panel);
}

}  // namespace
}  // namespace orvixel
