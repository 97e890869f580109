/*
 * Drives the actions behind a capture card: copy, save, GIF, delete, open and upload. Each test
 * stores a capture and gets its card, calls an action, then checks the card's message or progress
 * along with what the fakes recorded and what lies in the save folder. Messages expire on a
 * hand-driven clock, so time moves only through timers_->advance(). Upload results are played in
 * by calling the callbacks that the fake uploads kept.
 */
#include "tests/controller/ControllerFixture.h"

#include "tests/support/ScopedDesktopOpener.h"

#include <QFile>
#include <QMimeData>

namespace orvixel::test {
namespace {

// A file that cannot be opened reads as empty, so a comparison with known, non-empty contents
// fails instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CaptureActionsTest : public ControllerTest {};

TEST_F(CaptureActionsTest, CopyShowsCopiedThenClearsItTwoSecondsLater) {
  const Card card = storedCard();
  controller_->actions().copyCard(card);
  EXPECT_EQ(card->message(), "Copied");
  EXPECT_TRUE(board().current()->hasFormat("image/png"));
  timers_->advance(1);
  controller_->actions().copyCard(card);  // a second copy within 2 s
  timers_->advance(1.01);  // the first pending clear finds "Copied" and clears it early
  EXPECT_FALSE(card->message());
}

// At 2.5 s the clear of the copy, due at 2 s, has run but left the text alone, because it no
// longer said "Copied". The save at 1 s has its own clear at 3 s, so by 3.5 s the message is gone.
TEST_F(CaptureActionsTest, AReplacedMessageSurvivesAnEarlierClear) {
  const Card card = storedCard();
  controller_->actions().copyCard(card);
  timers_->advance(1);
  controller_->actions().saveCard(card, SaveMode::folder);
  timers_->advance(1.5);
  EXPECT_EQ(card->message(), "Saved to Saved");
  timers_->advance(1);
  EXPECT_FALSE(card->message());
}

// The file is read before the clipboard is touched, so a failed copy leaves the user's earlier
// clipboard contents in place.
TEST_F(CaptureActionsTest, CopyOfAMissingFileSaysCouldntCopy) {
  const Card card = storedCard();
  QFile::remove(library_->captureFilePath(*card->record()));
  controller_->actions().copyCard(card);
  EXPECT_EQ(card->message(), "Couldn't copy");
  EXPECT_EQ(board().writes(), 0);
}

// The setting picks between the folder and the panel, and Alt swaps the choice for one click. The
// rows with a panel are cancelled and write nothing, so the two folder rows account for the two
// files at the end.
TEST_F(CaptureActionsTest, SaveByTheSettingAndTheAltKey) {
  struct Case {
    const char* button;
    Qt::KeyboardModifiers held;
    bool panel;
  };
  const Case cases[] = {{"export", {}, false},
                        {"export", Qt::AltModifier, true},
                        {"ask", {}, true},
                        {"ask", Qt::AltModifier, false}};
  for (const Case& c : cases) {
    prompts_->questions.clear();
    defaults().setValue(key::saveButton, c.button);
    devices_->held = c.held;
    prompts_->savePath = std::nullopt;  // a cancelled panel
    controller_->actions().saveCard(storedCard());
    EXPECT_EQ(prompts_->questions.size(), c.panel ? 1 : 0) << c.button << int(c.held);
  }
  EXPECT_EQ(savedFiles().size(), 2);
}

// The number goes before the extension, so the second file keeps its type, and the first one is
// not overwritten.
TEST_F(CaptureActionsTest, SavingTwiceNumbersTheSecondFile) {
  const Card card = storedCard();
  controller_->actions().saveCard(card, SaveMode::folder);
  controller_->actions().saveCard(card, SaveMode::folder);
  const QStringList files = savedFiles();
  ASSERT_EQ(files.size(), 2);
  EXPECT_TRUE(files.join('|').contains(" (2).png"));
  EXPECT_EQ(card->message(), "Saved to Saved");
}

// The missing folder is not created. The alert carries the error, so the card shows neither
// success nor failure.
TEST_F(CaptureActionsTest, SaveToAMissingFolderAlertsAndLeavesTheCardAlone) {
  defaults().setValue(key::saveFolder, dir_.filePath("does/not/exist"));
  const Card card = storedCard();
  controller_->actions().saveCard(card, SaveMode::folder);
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_EQ(prompts_->alerts[0].first, "Couldn't save");
  EXPECT_FALSE(card->message());
}

TEST_F(CaptureActionsTest, SaveAsReplacesAnExistingFileOnlyWithACompleteCopy) {
  const Card card = storedCard();
  const QString target = QDir(saveFolder_).filePath("mine.png");
  QFile existing(target);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("the user's own file");
  existing.close();
  prompts_->savePath = target;

  // The capture file is gone: the copy fails and the user's file stays as it was.
  const QString source = library_->captureFilePath(*card->record());
  // The contents are read while the file is still in place, to compare with the saved copy at the
  // end.
  const QByteArray capture = readAll(source);
  QFile::rename(source, source + ".away");
  controller_->actions().saveCard(card, SaveMode::panel);
  EXPECT_EQ(readAll(target), "the user's own file");
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_EQ(prompts_->alerts[0].first, "Couldn't save");
  // Hidden files are listed too, so a partial copy under a dot name would also be counted. The one
  // entry expected is the user's own file.
  EXPECT_EQ(QDir(saveFolder_).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no leftovers

  // With the capture back in place the same request succeeds, which shows that the earlier refusal
  // came from the failed copy and not from the existing target.
  QFile::rename(source + ".away", source);
  controller_->actions().saveCard(card, SaveMode::panel);
  EXPECT_EQ(readAll(target), capture);
  EXPECT_EQ(card->message(), "Saved to Saved");
}

// Source and target are one file here. Replacing it could lose the capture, so the request ends in
// an alert with the bytes unchanged.
TEST_F(CaptureActionsTest, SaveAsOntoTheCaptureItselfIsRefused) {
  const Card card = storedCard();
  const QString source = library_->captureFilePath(*card->record());
  const QByteArray before = readAll(source);
  prompts_->savePath = source;
  controller_->actions().saveCard(card, SaveMode::panel);
  EXPECT_EQ(readAll(source), before);
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_FALSE(card->message());
}

// Values are clamped when read, not when stored: a rate of 0 or -5 becomes 1 and 120 becomes 50, a
// width of 8 or -1 becomes 16 and 100000 becomes 4096. The last row, 15 and 800, passes through
// unchanged.
TEST_F(CaptureActionsTest, GifSettingsAreKeptWithinTheirRangesWhenRead) {
  struct Case {
    int fps, width, expectedFps, expectedWidth;
  };
  const CaptureRecord record = *storedCard()->record();
  for (const Case c : {Case{0, 8, 1, 16}, Case{-5, -1, 1, 16}, Case{120, 100000, 50, 4096},
                       Case{15, 800, 15, 800}}) {
    defaults().setValue(key::gifFPS, c.fps);
    defaults().setValue(key::gifWidth, c.width);
    controller_->actions().makeGIF(record);
    // The GIF work is not awaited here, so the event loop gets a turn before the encoder's record
    // is read.
    QCoreApplication::processEvents();
    ASSERT_FALSE(gif_->fpsAndWidths.isEmpty());
    EXPECT_EQ(gif_->fpsAndWidths.last(), qMakePair(c.expectedFps, c.expectedWidth));
  }
}

// Slashes in the title become dashes, so "clip/../x" names a file inside the save folder and not a
// path out of it. Two runs give four toasts, a start and an outcome for each. The 10 s clip's
// start toast stays 10 seconds without a detail; the 20 s one stays 4 seconds and has one. The
// failed run reveals no file.
TEST_F(CaptureActionsTest, GifIsNumberedNotReplacedAndItsToastsFollowTheLength) {
  CaptureRecord record = *storedCard()->record();
  record.title = QStringLiteral("clip/../x");
  QFile taken(QDir(saveFolder_).filePath("clip-..-x.gif"));
  // An empty file is enough to take the name, and pushes the first GIF to " (2)".
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();

  record.durationMs = 10'000;
  controller_->actions().makeGIF(record);
  QCoreApplication::processEvents();
  record.durationMs = 20'000;
  // Set after the first run has been processed, so that just the second encode fails.
  gif_->failure = QStringLiteral("broken movie");
  controller_->actions().makeGIF(record);
  QCoreApplication::processEvents();

  ASSERT_EQ(gif_->destinations.size(), 2);
  EXPECT_EQ(gif_->destinations[0], QDir(saveFolder_).filePath("clip-..-x (2).gif"));
  ASSERT_EQ(prompts_->toasts.size(), 4u);
  EXPECT_EQ(prompts_->toasts[0].seconds, 10);
  EXPECT_FALSE(prompts_->toasts[0].detail);
  EXPECT_EQ(prompts_->toasts[1].title, "GIF saved");
  EXPECT_EQ(prompts_->toasts[1].detail, "clip-..-x (2).gif");
  EXPECT_EQ(prompts_->toasts[2].seconds, 4);
  EXPECT_TRUE(prompts_->toasts[2].detail);
  EXPECT_EQ(prompts_->toasts[3].title, "Couldn't make the GIF");
  EXPECT_EQ(prompts_->toasts[3].detail, "broken movie");
  EXPECT_EQ(prompts_->revealed.size(), 1);
}

TEST_F(CaptureActionsTest, DeleteRemovesFilesRowAndCardAndACardWithoutRecordOnlyCloses) {
  const Card card = storedCard();
  const CaptureRecord record = *card->record();
  controller_->actions().deleteCard(card);
  // The card may take a moment to leave the list, so the fake clock moves on before the list is
  // checked.
  timers_->advance(1);
  EXPECT_FALSE(QFile::exists(library_->captureFilePath(record)));
  EXPECT_FALSE(library_->store().latest());
  EXPECT_TRUE(cards().isEmpty());

  // A card without a record has no file or row behind it. Copy, save, upload and open must do
  // nothing, not even leave a message, while delete still closes it.
  auto bare = std::make_shared<OverlayItem>(blankPicture(10, 10));
  controller_->quickAccess().add(bare);
  controller_->actions().copyCard(bare);
  controller_->actions().saveCard(bare, SaveMode::folder);
  controller_->actions().uploadCard(bare);
  controller_->actions().openCard(bare);
  EXPECT_TRUE(neighbours_.calls.isEmpty());
  EXPECT_FALSE(bare->message());
  controller_->actions().deleteCard(bare);
  timers_->advance(1);
  EXPECT_TRUE(cards().isEmpty());
}

// The same card is opened twice, with its record's kind changed in between. A gif counts as a
// movie here and goes to the desktop's player, so the editor is called once, for the image.
TEST_F(CaptureActionsTest, MoviesOpenInTheirPlayerImagesInTheEditor) {
  ScopedDesktopOpener opener;
  const Card image = storedCard();
  controller_->actions().openCard(image);
  CaptureRecord movie = *image->record();
  movie.kind = "gif";
  image->setRecord(movie);
  controller_->actions().openCard(image);
  EXPECT_EQ(neighbours_.calls, QStringList{"editor:" + movie.id});
  ASSERT_EQ(opener.opened().size(), 1);
  EXPECT_EQ(opener.opened()[0].toLocalFile(), library_->captureFilePath(movie));
}

// New progress clears an earlier failure, since it means the upload is running again. The argument
// of onFinish says whether it failed: true removes the progress and marks the card.
TEST_F(CaptureActionsTest, UploadCallbacksMirrorOnTheCard) {
  const Card card = storedCard();
  controller_->actions().uploadCard(card);
  ASSERT_EQ(neighbours_.calls.size(), 1);
  CaptureRecord uploaded = *card->record();
  uploaded.uploadState = "uploading";
  uploads_->last.onRecord(uploaded);
  EXPECT_EQ(card->record()->uploadState, "uploading");
  card->setFailed(true);
  uploads_->last.onUploadProgress(0.5);
  EXPECT_EQ(card->progress(), 0.5);
  EXPECT_FALSE(card->failed());
  uploads_->last.onFinish(true);
  EXPECT_FALSE(card->progress());
  EXPECT_TRUE(card->failed());
  uploads_->last.onLinkCopied();
  EXPECT_EQ(card->message(), "Link copied");
}

}  // namespace
}  // namespace orvixel::test

namespace orvixel::test {
namespace {

// The card showing the record is updated alongside the caller's own callback, and the other card
// stays untouched. The caller sets just onUploadProgress, so finishing must also work with its
// other callbacks empty.
TEST_F(CaptureActionsTest, AnUploadStartedElsewhereIsMirroredOnTheCardShowingIt) {
  const Card card = storedCard();
  const Card other = storedCard(Qt::blue);
  QList<double> seen;
  UploadCallbacks callbacks;
  callbacks.onUploadProgress = [&](std::optional<double> p) { seen << p.value_or(-1); };
  controller_->actions().uploadCapture(*card->record(), callbacks);
  uploads_->last.onUploadProgress(0.25);
  EXPECT_EQ(card->progress(), 0.25);
  EXPECT_FALSE(other->progress());
  EXPECT_EQ(seen, QList<double>{0.25});
  uploads_->last.onFinish(true);
  EXPECT_TRUE(card->failed());
}

}  // namespace
}  // namespace orvixel::test
