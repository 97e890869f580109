/*
 * Follows an editor from opening to closing: one window per capture, the initial scale and size,
 * what is written and when, and how settings apply to open windows. Closing writes only a document
 * that differs from its saved state, whereas Done or an explicit commit also writes the first
 * time, creating the ".orig.png" and ".json" sidecars. Later opens read the JSON only when the
 * original lies beside it. Several tests therefore commit once before they set up the state they
 * are about.
 */
#include "EditorFixture.h"

#include "Orvixel/core/Usage.h"
#include "Orvixel/core/WindowIdentifier.h"
#include "Orvixel/editor-window/CanvasScrollView.h"
#include "Orvixel/editor-window/EditorView.h"
#include "Orvixel/editor-window/EditorWindow.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorJson.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace orvixel {
namespace {

using test::EditorTest;

qint64 editorOpens() {
  qint64 total = 0;
  // Summing over the days keeps the result right when a test runs past midnight; a day without the
  // key adds 0.
  for (const auto& day : Usage::readCounts()) total += day.value(QStringLiteral("editor_open"));
  return total;
}

TEST_F(EditorTest, OneWindowPerCaptureAndASecondOpenOnlyRaisesIt) {
  const CaptureRecord record = storedCapture();
  EditorController* first = open(record);
  ASSERT_TRUE(first && first->window());
  EXPECT_EQ(first->window()->windowTitle(), QStringLiteral("Annotate"));
  EXPECT_EQ(windowIdentifier(first->window()), QStringLiteral("editor"));
  EXPECT_EQ(editorOpens(), 1);
  EXPECT_EQ(taskbar.lastActivated, first->window());
  EXPECT_EQ(open(record), first);
  EXPECT_EQ(EditorController::openCount(), 1);
  EXPECT_EQ(editorOpens(), 1) << "raising an open window counts nothing";
  first->window()->close();
  // The editor leaves the registry during close() itself, before any deferred deletion has run.
  EXPECT_EQ(EditorController::find(record.id), nullptr);
}

TEST_F(EditorTest, AMissingImageAlertsRegistersNothingAndIsTriedAgain) {
  const CaptureRecord record = storedCapture();
  ASSERT_TRUE(QFile::remove(library->captureFilePath(record)));
  EXPECT_EQ(open(record), nullptr);
  // The second attempt must fail afresh with its own alert, so a failed open may leave nothing
  // behind in the registry.
  EXPECT_EQ(open(record), nullptr);
  ASSERT_EQ(prompts->alerts.size(), 2);
  EXPECT_TRUE(prompts->alerts[0].startsWith("Couldn't open the capture | "))
      << prompts->alerts[0].toStdString();
  EXPECT_EQ(EditorController::openCount(), 0);
  EXPECT_EQ(editorOpens(), 0);
}

TEST_F(EditorTest, TheScaleComesFromTheResolutionInWholeDotsPerInch) {
  // Stored as dots per metre, 144 dpi reads back as 143.99.
  for (const auto& [scale, expected] : {std::pair{2.0, 2.0}, {1.0, 1.0}, {0.5, 1.0}, {3.0, 3.0}}) {
    const CaptureRecord record = storedCapture(40, 30, scale);
    EXPECT_EQ(loadCapture(*library, record).doc.scale, expected) << scale * 72 << " dpi";
  }
}

TEST_F(EditorTest, TheWindowFitsLargeCapturesAndNeverGetsTooSmall) {
  const QRectF visible(0, 0, 1440, 875);
  const QSizeF large = editorContentSize(visible, {1440, 900}, 820);
  // The height is 0.85 × 875 = 743.75, of which 96 lies outside the image and 647.75 is left for
  // it. The width follows from the image's proportions: 1440 × 647.75 / 900 = 1036.4, above the
  // minimum of 820.
  EXPECT_NEAR(large.height(), 647.75 + 96, 1e-9);
  EXPECT_NEAR(large.width(), 1440 * 647.75 / 900, 1e-9);  // the fit is about 0.7197
  EXPECT_EQ(editorContentSize(visible, {1440, 900}, 1100).width(), 1100);
  // The small image is lifted to the minimum width and to 360 + 96 in height. The empty size below
  // must end in the same place without dividing by zero.
  EXPECT_EQ(editorContentSize(visible, {200, 100}, 820), QSizeF(820, 456));
  EXPECT_EQ(editorContentSize(visible, {0, 0}, 820), QSizeF(820, 456));

  EditorController* editor = open(storedCapture(200, 100));
  ASSERT_TRUE(editor);
  EXPECT_GE(editor->minimumContentWidth(), 820);
  EXPECT_GE(editor->window()->width(), 820);
}

TEST_F(EditorTest, DoneRendersTheCaptureKeepsTheOriginalAndReopeningRestoresTheArrow) {
  const CaptureRecord record = storedCapture(200, 100);
  const QByteArray unannotated = hashOf(library->captureFilePath(record));
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  drawArrow(editor->model());
  // Copied now, because the model can't be used after the window has closed.
  const EditorDocument drawn = editor->model().doc();
  editor->doneClicked();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(EditorController::find(record.id), nullptr);
  // The original must be the untouched bytes of the capture, not a fresh encoding of the same
  // pixels.
  EXPECT_EQ(hashOf(sidecar(record, ".orig.png")), unannotated);
  EXPECT_NE(hashOf(library->captureFilePath(record)), unannotated);
  EXPECT_TRUE(QFileInfo::exists(sidecar(record, ".json")));
  EXPECT_EQ(refreshed, QStringList{record.id});

  EditorController* reopened = open(record);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->model().doc(), drawn);
  const QByteArray annotated = hashOf(library->captureFilePath(record));
  reopened->doneClicked();
  EXPECT_EQ(hashOf(library->captureFilePath(record)), annotated)
      << "an unchanged document writes nothing";
  EXPECT_EQ(hashOf(sidecar(record, ".orig.png")), unannotated);
}

TEST_F(EditorTest, ClosingWritesOnlyAChangedDocument) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  editor->window()->close();
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".orig.png")));
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".json")));

  editor = open(record);
  drawArrow(editor->model());
  // The comparison is between documents, so a change that was made and undone counts as none,
  // whatever the undo history holds.
  editor->model().undo().undo();
  editor->window()->close();
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".json"))) << "undone back to the opened state";
}

TEST_F(EditorTest, ClosingWhileTypingKeepsTheText) {
  const CaptureRecord record = storedCapture(400, 300);
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  editor->commitEdits();  // the first commit writes the files; only the text is new after it
  EditorCanvas* canvas = editor->window()->view()->scrollView()->canvas();
  editor->model().setTool(Tool::text);
  // A press and a release at the same point with the text tool open the inline text field. The
  // test never ends the typing itself, so closing has to take over the pending text before it
  // compares and writes.
  const QPointF at(50, 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(canvas, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(canvas, &release);
  ASSERT_TRUE(canvas->textView());
  QTest::keyClicks(canvas->textView(), QStringLiteral("kept"));
  editor->window()->close();

  QFile stored(sidecar(record, ".json"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const EditorDocument doc = documentFromJson(stored.readAll());
  ASSERT_EQ(doc.annotations.size(), 1u);
  EXPECT_EQ(std::get<kind::Text>(doc.annotations[0].kind).string, QStringLiteral("kept"));
}

TEST_F(EditorTest, AnUnreadableDocumentIsKeptAsideAndSaid) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  // Done creates the ".orig.png" sidecar even without edits; without it the broken JSON written
  // next would be ignored on opening.
  editor->doneClicked();
  QFile document(sidecar(record, ".json"));
  ASSERT_TRUE(document.open(QIODevice::WriteOnly));
  document.write("{ not json");
  document.close();

  editor = open(record);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->model().status(),
            QStringLiteral("The saved annotations couldn't be read; they were kept aside."));
  EXPECT_TRUE(editor->model().doc().annotations.empty());
  drawArrow(editor->model());
  editor->doneClicked();
  QFile aside(sidecar(record, ".json.bad"));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  // The later Done wrote a new document, and the set-aside copy must still hold the old bytes.
  EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
  aside.close();

  library->deleteCaptureFiles(record);
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".json.bad")));
}

TEST_F(EditorTest, DocumentsAreReadOnlyBesideAnUnannotatedImage) {
  const CaptureRecord record = storedCapture();
  QFile document(sidecar(record, ".json"));
  ASSERT_TRUE(document.open(QIODevice::WriteOnly));
  document.write("{ not json");
  document.close();
  const LoadedCapture loaded = loadCapture(*library, record);
  // No original lies beside the image, so the JSON isn't looked at: there is no message, no
  // renaming, and the capture file itself is the base image.
  EXPECT_FALSE(loaded.status);
  EXPECT_EQ(loaded.doc.baseImageFile, record.fileName);
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".json.bad")));
}

TEST_F(EditorTest, AFailedSaveSaysWhyAndTheNextCommitTriesAgain) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  // The first commit puts the sidecars in place, so the failure below comes from the capture file
  // alone.
  ASSERT_TRUE(editor && editor->commitEdits());
  drawArrow(editor->model());
  // A folder where the capture file should be: nothing can be written over it.
  const QString file = library->captureFilePath(record);
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkdir(file));
  EXPECT_FALSE(editor->commitEdits());
  ASSERT_TRUE(editor->model().status());
  EXPECT_TRUE(editor->model().status()->startsWith("Couldn't save: "));
  // A failed write must not advance the saved document, since the difference between the two is
  // what makes the next commit write again.
  EXPECT_FALSE(editor->model().doc() == editor->model().savedDoc());
  ASSERT_TRUE(QDir().rmdir(file));
  EXPECT_TRUE(editor->commitEdits());
  EXPECT_TRUE(editor->model().doc() == editor->model().savedDoc());
  EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(EditorTest, SaveAsIsDisabledWhileTyping) {
  EditorController* editor = open(storedCapture());
  ASSERT_TRUE(editor);
  editor->model().setIsEditingText(true);
  editor->saveAsClicked();
  EXPECT_TRUE(prompts->proposed.isEmpty());
  editor->model().setIsEditingText(false);
  editor->saveAsClicked();
  // No answer is queued, so the sheet counts as cancelled, but the proposed name is recorded all
  // the same.
  EXPECT_FALSE(prompts->proposed.isEmpty());
}

TEST_F(EditorTest, WindowSettingsFloatEveryEditorAndDecideTheTaskbar) {
  EditorController* a = open(storedCapture());
  EditorController* b = open(storedCapture());
  ASSERT_TRUE(a && b);
  store->setValue(QString::fromLatin1(key::annOnTop), true);
  EditorController::applyWindowPrefs();
  EXPECT_TRUE(a->window()->isKeptOnTop());
  EXPECT_TRUE(b->window()->isKeptOnTop());
  // Qt hides a visible widget when its window flags change, so staying on top must not cost the
  // window its visibility.
  EXPECT_TRUE(a->window()->isVisible());
  EXPECT_EQ(taskbar.policy(), ActivationPolicy::Regular);

  // Activating the program brings an editor forward only when none of its windows is active.
  QWidget settings;
  settings.show();
  QApplication::setActiveWindow(&settings);
  taskbar.lastActivated = nullptr;
  EditorController::applyWindowPrefs();
  EXPECT_EQ(taskbar.lastActivated, nullptr);
  QApplication::setActiveWindow(nullptr);
  EditorController::applyWindowPrefs();
  // Either editor will do; the test doesn't fix which one is chosen.
  EXPECT_TRUE(taskbar.lastActivated == a->window() || taskbar.lastActivated == b->window());

  // Earlier calls have already raised the counter, so only the difference is checked.
  const int before = dockUpdates;
  taskbar.lastActivated = nullptr;
  store->setValue(QString::fromLatin1(key::annDockIcon), false);
  store->setValue(QString::fromLatin1(key::annOnTop), false);
  EditorController::applyWindowPrefs();
  EXPECT_FALSE(a->window()->isKeptOnTop());
  EXPECT_EQ(dockUpdates, before + 1);
  // With the taskbar icon turned off no editor is brought forward, although the test has made no
  // window active since the last call.
  EXPECT_EQ(taskbar.lastActivated, nullptr);
}

}  // namespace
}  // namespace orvixel
