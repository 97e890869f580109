// The drag handle dragged with the real pointer onto another program's window, on the test
// desktop. The receiver is a separate X11 client (tests/quickaccess/DropTarget.cpp) that reports
// what the drop handed it.
#include "EditorFixture.h"

#include "Orvixel/editor-window/BottomBar.h"
#include "Orvixel/editor-window/EditorView.h"
#include "tests/support/DropTargetProcess.h"
#include "tests/support/PointerScript.h"

#include <QCryptographicHash>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QUrl>

namespace orvixel {
namespace {

using test::EditorTest;
using test::xdotool;

// The whole pointer script gets four times this, one minute.
constexpr int kWaitMs = 15000;

// The pointer tool takes its coordinates as text, here rounded to whole pixels.
QString number(double value) {
  return QString::number(qRound(value));
}

class EditorDragOutTest : public EditorTest {
 protected:
  // Releases the button even when the test failed in the middle of a drag, so it isn't held down
  // into the next test. This comes before the windows are closed.
  void TearDown() override {
    (void)xdotool({"mouseup", "1"});
    EditorTest::TearDown();
  }
};

TEST_F(EditorDragOutTest, TheReceiverGetsACopyOfTheCommittedLibraryFile) {
  const CaptureRecord record = storedCapture(300, 200);
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  EditorWindow* window = editor->window();
  // The editor goes to the top left and the receiver to the bottom right, to keep the drop area
  // clear of the editor window.
  window->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  drawArrow(editor->model());

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect place(screen.right() - 520, screen.bottom() - 420, 500, 400);
  test::DropTargetProcess target(DROP_TARGET_PATH, place);
  ASSERT_TRUE(target.waitReady()) << "the drop target did not come up";

  DragHandle* handle = window->view()->bottomBar()->dragHandle();
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  // A QDrag is created as a child of its source, so finding one below the handle means that the
  // drag has begun.
  auto dragging = [handle] { return handle->findChild<QDrag*>() != nullptr; };
  // Latched, because the QDrag can be gone again by the time the condition is next asked.
  bool started = false;
  using Step = test::PointerScript::Step;
  // A step holds the command, the condition that ends it, a command for nudging the pointer while
  // waiting, and a label for failures. The drag step moves (12, -3), about 12.4 pixels and past
  // Qt's default start distance of 10; "--" keeps the negative number from being read as an
  // option.
  std::vector<Step> steps = {
      {{"mousemove", number(start.x()), number(start.y())}, {}, {}, "move to the handle"},
      {{"mousedown", "1"}, {}, {}, "press"},
      {{"mousemove_relative", "--", "12", "-3"},
       [&] { return started = started || dragging(); },
       {"mousemove_relative", "--", "2", "0"},
       "drag start"},
  };
  // The receiver supplies the moves from the handle onto its window, and they must come between
  // the drag start and the release.
  for (auto& step : target.stepsOnto(start)) steps.push_back(std::move(step));
  steps.push_back(
      {{"mouseup", "1"}, [&] { return !target.line("accepted").isEmpty(); }, {}, "drop"});
  test::PointerScript script;
  script.run(std::move(steps));
  // Waiting keeps the event loop running, which the drag needs. The steps refer to local
  // variables, so the test waits for the script before it goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 4 * kWaitMs));
  ASSERT_TRUE(script.failure().isEmpty()) << script.failure().toStdString() << "\n"
                                          << target.transcript().toStdString();

  EXPECT_EQ(target.line("enter").toStdString(), "copy copy") << "only a copy is offered";
  EXPECT_EQ(target.line("accepted").toStdString(), "copy");
  const QString file = library->captureFilePath(record);
  EXPECT_EQ(target.all("url"), QStringList{QUrl::fromLocalFile(file).toEncoded()});
  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "the library file stays";
  const QByteArray bytes = stored.readAll();
  // The receiver reports the size and SHA-256 of what it read through the URL, so equality covers
  // the content and not just the path.
  EXPECT_EQ(target.line("file").toStdString(),
            QString("%1 %2")
                .arg(bytes.size())
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))
                .toStdString())
      << "the receiver read the committed capture";
  EXPECT_TRUE(QFileInfo::exists(sidecar(record, ".orig.png"))) << "the drag committed first";
}

}  // namespace
}  // namespace orvixel
