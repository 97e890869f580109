/*
 * Exercises what an editor can do with its capture: copy, save, save as, upload, share, drag, and
 * add pictures. Most tests store a capture, open an editor on it, call one action and then look at
 * the status line, the files on disk or the fake clipboard. Actions that hand out the library file
 * commit the edits first, and the appearance of the ".orig.png" sidecar is the sign of that
 * commit; copying renders the picture without one. Sheets are answered from a queue in the
 * fixture, so an answer must be queued before the action runs.
 */
#include "EditorFixture.h"

#include "Orvixel/editor-window/EditorWindow.h"
#include "Orvixel/library/FileNames.h"
#include "tests/support/FakeFileManager.h"
#include "tests/support/ScopedDesktopOpener.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace orvixel {
namespace {

using test::EditorTest;

// A failed decode gives a null image, which the callers' size and pixel checks then catch.
QImage decodedPng(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

TEST_F(EditorTest, CopyPutsOnlyAPngAtTheCapturesResolutionAndCommitsNothing) {
  const CaptureRecord record = storedCapture(80, 60, 2);
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  drawArrow(editor->model());
  editor->copy();
  ASSERT_TRUE(board().current());
  EXPECT_EQ(board().current()->formats(), QStringList{"image/png"});
  const QImage copied = decodedPng(board().current()->data("image/png"));
  // The arrow ends at (120, 80), beyond the capture, yet the copy must keep the capture's own
  // pixel size.
  EXPECT_EQ(copied.size(), QSize(80, 60));
  // Resolution is stored as whole dots per metre: scale 2 is 144 dpi, or 5669 per metre, which
  // converts back to 143.99 and needs the rounding.
  EXPECT_EQ(qRound(copied.dotsPerMeterX() * 0.0254), 144);
  EXPECT_EQ(editor->model().status(), QStringLiteral("Copied"));
  EXPECT_FALSE(QFileInfo::exists(sidecar(record, ".orig.png")));
}

TEST_F(EditorTest, CopyKeepsATransparentBackdropThatTheJpegFileCannotHold) {
  const CaptureRecord record = storedCapture(80, 60, 1, true);
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  EditorDocument framed = editor->model().doc();
  Backdrop clear;
  clear.fill = fill::Color{Rgba{0, 0, 0, 0}};
  framed.backdrop = clear;
  editor->model().applyDocument(framed, editor->model().doc());
  editor->copy();
  const QImage copied = decodedPng(board().current()->data("image/png"));
  // Alpha 0 near the corner shows that the copy keeps transparency although the capture itself is
  // a JPEG.
  EXPECT_EQ(qAlpha(copied.pixel(1, 1)), 0);
  const std::optional<QString> file = editor->captureFilePath();
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->endsWith(".jpg"));
  // The extension and the actual content are checked separately, since a PNG could be written
  // under a ".jpg" name.
  EXPECT_EQ(QImageReader(*file).format(), QByteArray("jpeg"));
}

TEST_F(EditorTest, SaveCopiesIntoTheSaveFolderNumberingTheSecond) {
  EditorController* editor = open(storedCapture());
  ASSERT_TRUE(editor);
  editor->save();
  editor->save();
  // The same capture is saved twice, so the second save must find a free name and not overwrite
  // the first.
  EXPECT_EQ(QDir(saveDir.path()).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(editor->model().status(), "Saved to " + QDir(saveDir.path()).dirName());

  // The folder setting is read at each save, so the open editor sees the change. The folder
  // doesn't exist, and the save reports an error.
  store->setValue(QString::fromLatin1(key::saveFolder), saveDir.filePath("missing"));
  editor->save();
  EXPECT_TRUE(editor->model().status()->startsWith("Couldn't save: "));
}

TEST_F(EditorTest, SaveAsProposesTheDatedNameAndWritesTheCapturesOwnBytes) {
  // The last argument stores the capture as a JPEG, which is why the proposed name ends in ".jpg".
  CaptureRecord record = storedCapture(60, 40, 1, true);
  record.createdAt = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7));
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  const QString target = saveDir.filePath("typed.png");
  prompts->answers = {target};
  editor->saveAs();
  EXPECT_EQ(prompts->proposed,
            QStringList{QDir(saveDir.path()).filePath("Orvixel 2026-03-09 at 14.05.07.jpg")});
  EXPECT_EQ(editor->model().status(), QStringLiteral("Saved"));
  // Equal hashes mean the file was copied byte for byte: typing ".png" doesn't convert the JPEG.
  EXPECT_EQ(hashOf(target), hashOf(library->captureFilePath(record)));

  // Cancelled: nothing more, but the commit before the sheet has written the capture.
  editor->model().setStatus(std::nullopt);
  editor->saveAs();
  EXPECT_FALSE(editor->model().status());
  EXPECT_TRUE(QFileInfo::exists(sidecar(record, ".orig.png")));
}

TEST_F(EditorTest, SaveAsOntoTheCaptureItselfKeepsItAndAFailedCopyKeepsTheTarget) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  const QString own = library->captureFilePath(record);
  // The first commit writes the files, so it has to happen before the hash is taken; otherwise the
  // commit inside the save could change the file between the two hashes.
  editor->commitEdits();
  const QByteArray before = hashOf(own);
  prompts->answers = {own};
  editor->saveAs();
  EXPECT_EQ(editor->model().status(), QStringLiteral("Saved"));
  EXPECT_EQ(hashOf(own), before);

  // The unannotated original beside it is refused and left as it was.
  const QString original = sidecar(record, ".orig.png");
  ASSERT_TRUE(QFileInfo::exists(original));
  const QByteArray originalBefore = hashOf(original);
  prompts->answers = {original};
  editor->saveAs();
  ASSERT_TRUE(editor->model().status());
  EXPECT_TRUE(editor->model().status()->startsWith("Couldn't save: "));
  EXPECT_EQ(hashOf(original), originalBefore);

  // The existing file at the target is replaced only by a complete copy.
  const QString target = saveDir.filePath("old.png");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("keep me");
  old.close();
  prompts->answers = {target};
  // The hook runs after the commit and before the sheet answers, so the source is gone by the time
  // the copy starts. The lambda holds its own copy of the path.
  prompts->whileOpen = [own] { QFile::remove(own); };
  editor->saveAs();
  ASSERT_TRUE(editor->model().status());
  EXPECT_TRUE(editor->model().status()->startsWith("Couldn't save: "));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

TEST_F(EditorTest, UploadReportsEachStepInTheStatusLine) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  editor->upload();
  EXPECT_EQ(uploaded, QStringList{record.id});
  EXPECT_EQ(editor->model().status(), QStringLiteral("Uploading…"));
  // Percentages are cut, not rounded: 0.426 shows 42. The 0.29 case guards the arithmetic, because
  // 0.29 × 100 is 28.999999999999996 in doubles and plain truncation would show 28.
  for (const auto& [fraction, text] : {std::pair{0.0, "Uploading 0%"},
                                       {0.426, "Uploading 42%"},
                                       {0.29, "Uploading 29%"},
                                       {1.0, "Uploading 100%"}}) {
    upload.onUploadProgress(fraction);
    EXPECT_EQ(editor->model().status(), QString::fromUtf8(text));
  }
  // Progress without a fraction leaves the last text standing.
  upload.onUploadProgress(std::nullopt);
  EXPECT_EQ(editor->model().status(), QStringLiteral("Uploading 100%"));
  CaptureRecord changed = editor->record();
  changed.uploadState = QStringLiteral("uploaded");
  upload.onRecord(changed);
  EXPECT_EQ(editor->record().uploadState, QStringLiteral("uploaded"));
  upload.onLinkCopied();
  EXPECT_EQ(editor->model().status(), QStringLiteral("Link copied"));
  // The argument says whether the upload failed: true shows the failure, false clears the status
  // line.
  upload.onFinish(true);
  EXPECT_EQ(editor->model().status(), QStringLiteral("Upload failed"));
  upload.onFinish(false);
  EXPECT_FALSE(editor->model().status());

  // A closed editor hears nothing more of its upload.
  const UploadCallbacks late = upload;
  editor->window()->close();
  // Qt destroys objects passed to deleteLater() only when this event is delivered. Flushing it
  // here makes the callbacks below run after such deletions, where they must do nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  late.onUploadProgress(0.5);
  late.onFinish(true);
  late.onLinkCopied();
}

TEST_F(EditorTest, TheShareMenuOpensShowsAndCopiesTheCommittedFile) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  const std::optional<QString> file = editor->captureFilePath();
  ASSERT_TRUE(file);
  // The menu gets no parent, so the test owns it.
  std::unique_ptr<QMenu> menu(editor->makeShareMenu(*file, nullptr));
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  // The order matters below, where the actions are triggered by index.
  EXPECT_EQ(titles, QStringList({"Open With Default App", "Show in Folder", "Copy File"}));

  ScopedDesktopOpener opener;
  menu->actions()[0]->trigger();
  EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl::fromLocalFile(*file)});
  menu->actions()[2]->trigger();
  EXPECT_EQ(board().current()->urls(), QList<QUrl>{QUrl::fromLocalFile(*file)});

  // The folder action needs D-Bus, so it comes last and the checks above still run on a machine
  // without a session bus.
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  test::FakeFileManager manager;
  ASSERT_TRUE(manager.registered);
  menu->actions()[1]->trigger();
  // The request reaches the fake file manager through the bus, so it arrives only while the event
  // loop runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
  EXPECT_EQ(manager.shown,
            QList<QStringList>{{QUrl::fromLocalFile(*file).toString(QUrl::FullyEncoded)}});
}

TEST_F(EditorTest, DragsCarryTheCommittedLibraryFile) {
  const CaptureRecord record = storedCapture();
  EditorController* editor = open(record);
  ASSERT_TRUE(editor);
  const std::optional<QString> file = editor->captureFilePath();
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, library->captureFilePath(record));
  // Asking for the path commits even though nothing was drawn.
  EXPECT_TRUE(QFileInfo::exists(sidecar(record, ".orig.png")));
  EXPECT_EQ(EditorController::dragData(*file)->urls(), QList<QUrl>{QUrl::fromLocalFile(*file)});
}

TEST_F(EditorTest, AScreenshotIsAddedAtItsScreensScaleAndTheWindowComesBackEitherWay) {
  std::optional<std::pair<QImage, double>> shot;
  EditorNeighbours neighbours = EditorController::neighbours();
  // The coroutine never suspends, so its result is ready when the call returns and the test can
  // check without waiting. It reads the variable by reference, which lets the test change the
  // outcome between calls; empty stands for a cancelled capture.
  neighbours.captureAreaImage = [&shot]() -> QCoro::Task<EditorNeighbours::AreaImage> {
    co_return shot;
  };
  // The changed set is installed before the editor is opened.
  EditorController::setNeighbours(neighbours);
  EditorController* editor = open(storedCapture(400, 300));
  ASSERT_TRUE(editor);
  editor->hideWindow();
  EXPECT_FALSE(editor->window()->isVisible());
  editor->addScreenshot();
  EXPECT_TRUE(editor->window()->isVisible());
  EXPECT_TRUE(editor->model().doc().annotations.empty());

  shot = std::pair{test::patternImage(100, 50), 2.0};
  editor->addScreenshot();
  EXPECT_TRUE(editor->window()->isVisible());
  ASSERT_EQ(editor->model().doc().annotations.size(), 1u);
  const auto& picture = std::get<kind::Image>(editor->model().doc().annotations[0].kind);
  EXPECT_TRUE(QFileInfo::exists(QDir(editorFolders().attachments).filePath(picture.file)));
  EXPECT_EQ(picture.rect.size(), QSizeF(50, 25)) << "100 × 50 pixels at scale 2 on a scale-1 image";
}

TEST_F(EditorTest, AnImageFileIsAddedAndAnUndecodableOneChangesNothing) {
  EditorController* editor = open(storedCapture(400, 300));
  ASSERT_TRUE(editor);
  const QString good = saveDir.filePath("picture.png");
  ASSERT_TRUE(test::patternImage(40, 20).save(good));
  const QString bad = saveDir.filePath("broken.png");
  QFile broken(bad);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();

  // Cut off inside its image data: it looks like a picture, so it is copied, but decodes to none.
  const QString cut = saveDir.filePath("cut.png");
  QFile whole(good);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  QFile truncated(cut);
  ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
  // Sixty bytes keep the 8-byte PNG signature and the 25-byte header chunk whole, so the format
  // and size can still be recognised.
  truncated.write(whole.readAll().left(60));
  truncated.close();
  const QDir attachments(editorFolders().attachments);

  prompts->answers = {bad};
  editor->chooseImageFile();
  EXPECT_TRUE(attachments.isEmpty()) << "what is not a picture at all is not copied";
  prompts->answers = {cut};
  editor->chooseImageFile();
  EXPECT_EQ(attachments.entryList(QDir::Files).size(), 1) << "the undecodable copy stays";
  EXPECT_TRUE(editor->model().doc().annotations.empty());
  // A picture that can't be decoded must not leave an empty undo step either.
  EXPECT_EQ(editor->model().undo().undoCount(), 0);
  prompts->answers = {good};
  editor->chooseImageFile();
  ASSERT_EQ(editor->model().doc().annotations.size(), 1u);
  EXPECT_EQ(editor->model().selection(), editor->model().doc().annotations[0].id);
}

}  // namespace
}  // namespace orvixel
