/*
 * Drives the canvas with synthetic mouse and key events and checks the document and undo stack in
 * the model. A press opens a text field on the canvas; typing goes to that field, and Escape, a
 * press elsewhere, lost activation or the model's callback ends the editing and writes the text
 * back. Event processing after a click or Escape closes the undo step, so the undo counts depend
 * on going through these helpers.
 */
#include "DocumentFixtures.h"
#include "ScopedEditorDefaults.h"

#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::makeAnnotation;
using test::makeDocument;

class TextEditingTest : public ::testing::Test {
 protected:
  // The model comes first because the canvas is built on it, and the callbacks are set last
  // because they capture the canvas pointer. A test must call this before any other helper.
  void makeCanvas(EditorDocument doc = makeDocument()) {
    QImage base(int(doc.pixelSize.width()), int(doc.pixelSize.height()), QImage::Format_ARGB32);
    base.fill(Qt::white);
    model = std::make_unique<EditorModel>(std::move(doc), base, QString());
    canvas = std::make_unique<EditorCanvas>(*model);
    model->onChange = [c = canvas.get()] { c->sizeToFit(); };
    model->onEndTextEditing = [c = canvas.get()] { c->endTextEditing(); };
  }
  // The type replaces only the press, so a double click is sent as one double-click event and a
  // release; a test sends the plain click before it itself.
  void click(QPointF at, QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent press(type, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(canvas.get(), &release);
    QCoreApplication::processEvents();  // closes the undo step, as the event loop would
  }
  void type(const QString& text) {
    ASSERT_TRUE(canvas->textView());
    for (QChar c : text) {
      // A line break is sent as the Return key, as a user would enter it.
      if (c == u'\n')
        QTest::keyClick(canvas->textView(), Qt::Key_Return);
      else
        QTest::keyClicks(canvas->textView(), QString(c));
    }
  }
  void escape() {
    QTest::keyClick(canvas->textView(), Qt::Key_Escape);
    QCoreApplication::processEvents();
  }
  QString textOf(const Annotation& a) { return std::get<kind::Text>(a.kind).string; }

  test::ScopedEditorDefaults defaults;
  std::unique_ptr<EditorModel> model;
  // Members are destroyed in reverse order, so the canvas goes before the model it was built on,
  // and the defaults last.
  std::unique_ptr<EditorCanvas> canvas;
};

TEST_F(TextEditingTest, NewTextIsOneUndoStepAndABlankOneLeavesNothing) {
  makeCanvas();
  model->setTool(Tool::text);
  click({50, 60});
  ASSERT_TRUE(canvas->textView());
  EXPECT_TRUE(model->isEditingText());
  escape();
  EXPECT_FALSE(canvas->textView());
  EXPECT_FALSE(model->isEditingText());
  EXPECT_TRUE(model->doc().annotations.empty());
  EXPECT_EQ(model->undo().undoCount(), 0);

  // Taken after the blank attempt, so the undo below must lead back to exactly this state.
  const EditorDocument empty = model->doc();
  click({50, 60});
  type(QStringLiteral("  two\nlines "));
  escape();  // ends the editing and keeps what was typed
  ASSERT_EQ(model->doc().annotations.size(), 1u);
  EXPECT_EQ(textOf(model->doc().annotations[0]), QStringLiteral("  two\nlines "));
  EXPECT_TRUE(samePoint(std::get<kind::Text>(model->doc().annotations[0].kind).origin, {50, 60}));
  EXPECT_EQ(model->undo().undoCount(), 1);
  model->undo().undo();
  EXPECT_EQ(model->doc(), empty);
}

TEST_F(TextEditingTest, BlankingAnExistingTextRemovesItInOneUndoStep) {
  auto doc = makeDocument();
  doc.annotations.push_back(makeAnnotation(kind::Text{{100, 100}, QStringLiteral("old")}));
  makeCanvas(doc);
  model->setTool(Tool::select);
  click({105, 105});
  click({105, 105}, QEvent::MouseButtonDblClick);
  ASSERT_TRUE(canvas->textView());
  EXPECT_EQ(canvas->textView()->toPlainText(), QStringLiteral("old"));
  // The text has characters but only whitespace, which counts as blank and removes the annotation.
  // Edit and removal share one undo step, so a single undo brings "old" back.
  type(QStringLiteral(" \n "));  // replaces the selected text
  model->onEndTextEditing();
  EXPECT_TRUE(model->doc().annotations.empty());
  EXPECT_EQ(model->undo().undoCount(), 1);
  model->undo().undo();
  EXPECT_EQ(model->doc(), doc);
}

TEST_F(TextEditingTest, TextToolClickOnATextOpensItAndAPressElsewhereCommitsAndStartsAnother) {
  auto doc = makeDocument();
  doc.annotations.push_back(makeAnnotation(kind::Text{{100, 100}, QStringLiteral("old")}));
  makeCanvas(doc);
  model->setTool(Tool::text);
  click({105, 105});
  ASSERT_TRUE(canvas->textView());
  type(QStringLiteral("new"));
  click({300, 200});
  ASSERT_TRUE(canvas->textView()) << "a new, empty text at the press point";
  EXPECT_EQ(canvas->textView()->toPlainText(), QString());
  EXPECT_EQ(textOf(model->doc().annotations[0]), QStringLiteral("new"));
  // Only the committed "new" counts so far; the empty text just opened adds its step when it is
  // committed with "x" below.
  EXPECT_EQ(model->undo().undoCount(), 1);
  // The window losing activation commits too.
  type(QStringLiteral("x"));
  QEvent deactivate(QEvent::ActivationChange);
  QApplication::sendEvent(canvas.get(), &deactivate);
  EXPECT_FALSE(canvas->textView());
  ASSERT_EQ(model->doc().annotations.size(), 2u);
  EXPECT_EQ(model->undo().undoCount(), 2);
}

TEST_F(TextEditingTest, TheFieldGrowsWithLinesAndFollowsTheLongestLine) {
  makeCanvas();
  model->setTool(Tool::text);
  click({20, 20});
  QTextEdit* view = canvas->textView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width(), 20);
  const int oneLine = view->height();
  type(QStringLiteral("a much longer first line"));
  const int wide = view->width();
  EXPECT_GT(wide, 40);
  // The second line is shorter, so only the height may change.
  type(QStringLiteral("\nb"));
  EXPECT_GT(view->height(), oneLine);
  EXPECT_EQ(view->width(), wide);
  // The text has 24 characters, a line break and a "b", 26 in all, so 30 backspaces empty it and
  // the surplus does nothing.
  for (int i = 0; i < 30; ++i) QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(view->width(), 20) << "never below 20 points";
}

}  // namespace
}  // namespace orvixel
