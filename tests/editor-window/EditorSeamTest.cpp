// The capture commands, the cards and the History window reach the real editor windows through
// the capture controller's editor, as the program wires them.
#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/EditorWindows.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "tests/controller/ControllerFixture.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/support/FakeTaskbar.h"

#include <QCoreApplication>

namespace orvixel::test {
namespace {

class EditorSeamTest : public ControllerTest {
 protected:
  std::unique_ptr<CaptureEditor> makeEditor() override {
    EditorNeighbours neighbours = captureControllerNeighbours([this] { return controller_.get(); });
    neighbours.taskbar = &taskbar_;
    return std::make_unique<EditorWindows>(std::move(neighbours));
  }
  void TearDown() override {
    for (const QString& id : {first_, second_})
      if (EditorController* open = EditorController::find(id)) open->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditorController::setNeighbours({});
    ControllerTest::TearDown();
  }

  FakeTaskbar taskbar_;
  QString first_, second_;
};

TEST_F(EditorSeamTest, TheCardAndAnnotateLastOpenTheEditorAndDoneRefreshesTheCard) {
  const Card card = storedCard();
  first_ = card->record()->id;
  controller_->actions().openCard(card);
  EditorController* editor = EditorController::find(first_);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("Annotate"));

  EditorDocument drawn = editor->model().doc();
  drawn.annotations.push_back(makeAnnotation(kind::Arrow{{2, 2}, {30, 20}}));
  editor->model().applyDocument(drawn, editor->model().doc());
  const QImage before = card->thumbnail();
  editor->doneClicked();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(EditorController::find(first_), nullptr);
  EXPECT_NE(card->thumbnail(), before) << "the card shows the annotated capture";
  EXPECT_EQ(card->record()->sizeBytes, library_->store().latest()->sizeBytes);

  const CaptureRecord newer = library_->saveImageCapture(blankPicture(20, 10), false, 1);
  second_ = newer.id;
  controller_->annotateLast();
  EXPECT_TRUE(EditorController::find(newer.id));
  EXPECT_EQ(EditorController::openCount(), 1);
}

}  // namespace
}  // namespace orvixel::test
