/*
 * Sends captured pictures and a finished recording through the controller's delivery and checks
 * what is left behind: library files, cards, clipboard writes, saved copies, toasts, alerts and
 * calls to the neighbours. Switches are set in defaults() before a delivery, and deliver() drives
 * the delivery task through runTask, so results can be read on the next line. The fakes collect
 * their calls for the length of a test, so a second delivery is judged together with what the
 * first one left. The naming rule is tested on its own, without the fixture.
 */
#include "tests/controller/ControllerFixture.h"

#include "tests/support/LogCapture.h"

#include <QFile>
#include <QMimeData>

namespace orvixel::test {
namespace {

// QImage leaves new pixels uninitialised, so the fill is what gives the picture a defined content.
QImage picture(int w = 64, int h = 48) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(10, 120, 200));
  return image;
}

class DeliveryTest : public ControllerTest {
 protected:
  void deliver(CaptureAction action, QImage image = picture(), double scale = 1) {
    runTask(controller_->delivery().deliverCapture(image, std::chrono::steady_clock::now(), action,
                                                   scale));
  }
};

TEST_F(DeliveryTest, WithoutQuickAccessThereIsNoCardAndNoTimingLine) {
  LogCapture log;
  defaults().setValue(key::quickAccessAfterShot, false);
  deliver(CaptureAction::standard);
  EXPECT_TRUE(cards().isEmpty());
  EXPECT_FALSE(log.contains("thumbnail visible"));
  // Storing doesn't depend on the card: the file is there although quick access is off.
  EXPECT_EQ(captureFiles().size(), 1);
}

TEST_F(DeliveryTest, CardPictureIsAtMost640PixelsAndGetsTheRecord) {
  deliver(CaptureAction::standard, picture(1280, 320));
  ASSERT_EQ(cards().size(), 1);
  // Both sides shrink by the same factor: 1280 × 320 halved is 640 × 160. The record below keeps
  // the full width.
  EXPECT_EQ(cards()[0]->thumbnail().size(), QSize(640, 160));
  ASSERT_TRUE(cards()[0]->record());
  EXPECT_EQ(cards()[0]->record()->width, 1280);
}

TEST_F(DeliveryTest, AnImageWithoutPixelsIsNeverStored) {
  // With pixels, the copy action ends in a "Copied" toast, so the empty toast list shows that
  // delivery stopped before its action.
  deliver(CaptureAction::copy, QImage());
  EXPECT_TRUE(captureFiles().isEmpty());
  EXPECT_TRUE(cards().isEmpty());
  EXPECT_TRUE(sound_->played.isEmpty());
  EXPECT_TRUE(prompts_->toasts.empty());
}

TEST_F(DeliveryTest, StoringFailureRemovesTheCardAndAlertsWithNothingAfter) {
  // The captures folder replaced by a plain file: nothing can be written into it.
  QDir(library_->captures()).removeRecursively();
  QFile blocker(library_->captures());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The name prompt and the copy action are both on, so that a step running after the failure
  // would show up as a question or a toast.
  defaults().setValue(key::askNameAfterCapture, true);
  deliver(CaptureAction::copy);
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_EQ(prompts_->alerts[0].first, "Couldn't save the capture");
  EXPECT_FALSE(prompts_->alerts[0].second.isEmpty());
  // Moves the fake timers on before the cards are counted, so a removal that waits for a timer has
  // happened by then.
  timers_->advance(1);
  EXPECT_TRUE(cards().isEmpty());
  EXPECT_TRUE(prompts_->questions.isEmpty());
  EXPECT_TRUE(prompts_->toasts.empty());
}

TEST_F(DeliveryTest, CopyActionPutsTheImageOnTheClipboardAndSaysSo) {
  deliver(CaptureAction::copy);
  ASSERT_TRUE(board().current());
  EXPECT_TRUE(board().current()->hasFormat("image/png"));
  EXPECT_EQ(prompts_->toastTitles(), QStringList{"Copied"});
}

TEST_F(DeliveryTest, StandardRunsTheFourSwitchesInOrder) {
  // First round with none of the four switches set: the capture is stored, but nothing is copied,
  // saved, uploaded or opened.
  deliver(CaptureAction::standard);
  EXPECT_EQ(board().writes(), 0);
  EXPECT_TRUE(savedFiles().isEmpty());
  EXPECT_TRUE(neighbours_.calls.isEmpty());

  for (const char* k :
       {key::copyAfterCapture, key::autoSave, key::autoUpload, key::annotateAfterShot})
    defaults().setValue(k, true);
  deliver(CaptureAction::standard);
  // Read after the second delivery, so this is the id of the new capture and not of the first
  // round's.
  const QString id = library_->store().latest()->id;
  EXPECT_EQ(board().writes(), 1);
  EXPECT_TRUE(prompts_->toasts.empty());  // the standard copy has no toast
  ASSERT_EQ(savedFiles().size(), 1);
  EXPECT_TRUE(savedFiles()[0].startsWith("Orvixel "));
  // The list is compared by position, so the upload has to come before the editor.
  EXPECT_EQ(neighbours_.calls, (QStringList{"upload:" + id, "editor:" + id}));
  // With a card, the save reports on it.
  EXPECT_TRUE(cards()[0]->message()->startsWith("Saved to "));
}

TEST_F(DeliveryTest, SaveAndUploadWithoutACardGoStraightToTheLibrary) {
  defaults().setValue(key::quickAccessAfterShot, false);
  deliver(CaptureAction::save);
  deliver(CaptureAction::upload);
  deliver(CaptureAction::annotate);
  // Three captures were delivered, but just the save action writes a file here; the other two show
  // up as calls below.
  EXPECT_EQ(savedFiles().size(), 1);
  ASSERT_EQ(neighbours_.calls.size(), 2);
  EXPECT_TRUE(neighbours_.calls[0].startsWith("upload:"));
  EXPECT_TRUE(neighbours_.calls[1].startsWith("editor:"));
}

TEST_F(DeliveryTest, ClipboardFailureIsNeverReportedAsCopied) {
  board().setRefuses(true);
  deliver(CaptureAction::copy);
  // The switch is the second way to the clipboard. It is silent when the copy works, yet a failure
  // is still reported.
  defaults().setValue(key::copyAfterCapture, true);
  deliver(CaptureAction::standard);
  EXPECT_EQ(prompts_->toastTitles(), (QStringList{"Couldn't copy", "Couldn't copy"}));
}

TEST_F(DeliveryTest, NamePromptStoresOnlyAChangedName) {
  defaults().setValue(key::askNameAfterCapture, true);
  // typed is what the fake prompt answers, title what the record must hold. Blank input counts as
  // no change, and a name is trimmed before it is stored.
  struct Case {
    std::optional<QString> typed;
    std::optional<QString> title;
  };
  const QString long250(250, QChar('n'));
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {QString("   \t\n"), std::nullopt},
      {QString("  Team chart \n"), QString("Team chart")},
      {long250, QString(200, QChar('n'))},
  };
  for (const Case& c : cases) {
    prompts_->typedName = c.typed;
    deliver(CaptureAction::standard);
    const auto record = library_->store().latest();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, c.title);
    EXPECT_EQ(cards()[0]->record()->title, c.title);
    // Clears the round's record, so latest() can't hand an earlier capture to the next case.
    library_->store().deleteRecord(record->id);
  }
  // Four cases, four questions: the prompt also appears in the rounds that leave the title empty.
  EXPECT_EQ(prompts_->questions.count("Name this capture"), 4);
}

TEST(FinishedName, TrimsAndCutsAtUserPerceivedCharacters) {
  EXPECT_EQ(CaptureDelivery::finishedName("  ", "Current"), "Current");
  EXPECT_EQ(CaptureDelivery::finishedName(" a b ", "Current"), "a b");
  // 201 flags of two code points each: cut after 200 characters, not 200 code units.
  QString flags;
  // Each flag is two code points outside the basic plane, so it takes 4 UTF-16 units. 201 flags
  // make 804 units, and the cut leaves 800, with no flag split.
  for (int i = 0; i < 201; ++i) flags += QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  EXPECT_EQ(CaptureDelivery::finishedName(flags, "x").size(), 200 * 4);
}

TEST_F(DeliveryTest, RecordingDeliveryRunsItsSwitchesInOrder) {
  // An image record serves as the recording here, and the same record is delivered twice.
  const CaptureRecord record = library_->saveImageCapture(picture(), false, 1);
  defaults().setValue(key::quickAccessAfterRecording, false);
  controller_->delivery().deliverRecording(record, std::nullopt);
  EXPECT_TRUE(cards().isEmpty());
  EXPECT_EQ(board().writes(), 0);
  EXPECT_TRUE(neighbours_.calls.isEmpty());

  defaults().setValue(key::quickAccessAfterRecording, true);
  for (const char* k :
       {key::copyAfterRecording, key::saveAfterRecording, key::uploadAfterRecording})
    defaults().setValue(k, true);
  // There is no task to run, unlike in deliver(): the effects are checked as soon as the call
  // returns.
  controller_->delivery().deliverRecording(record, std::nullopt);
  ASSERT_EQ(cards().size(), 1);
  EXPECT_FALSE(cards()[0]->thumbnail().isNull());  // the placeholder picture
  EXPECT_EQ(cards()[0]->record()->id, record.id);
  EXPECT_EQ(board().writes(), 1);
  EXPECT_EQ(savedFiles().size(), 1);
  EXPECT_TRUE(cards()[0]->message()->startsWith("Saved to "));
  EXPECT_EQ(neighbours_.calls, QStringList{"upload:" + record.id});
  // Covers both rounds: delivering a recording plays no sound.
  EXPECT_TRUE(sound_->played.isEmpty());
}

}  // namespace
}  // namespace orvixel::test
