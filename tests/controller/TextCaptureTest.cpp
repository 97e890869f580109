/*
 * Runs TextCapture with a scripted recogniser and selection, then checks the clipboard, the
 * notices, the requests the recogniser got and the stored rows. A test sets the recogniser's
 * answer first, and run() queues one selection and waits for the command. Indexing goes on in the
 * background after that, so tests wait for it before reading its result. The recogniser and power
 * state are process-wide and are put back after each test.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/capture/TextCapture.h"
#include "platform/core/Tasks.h"
#include "platform/power/PowerState.h"
#include "platform/vision/FakeTextRecognizer.h"
#include "tests/support/ScopedDesktopOpener.h"

#include <QMimeData>

namespace orvixel::test {
namespace {

// Boxes step down by 0.1 per line, so the third starts at y 0.7; from the eleventh on y would be
// negative.
std::vector<RecognizedLine> linesOf(const QStringList& texts) {
  std::vector<RecognizedLine> lines;
  for (int i = 0; i < texts.size(); ++i)
    lines.push_back({texts[i], QRectF(0.1, 0.9 - 0.1 * i, 0.8, 0.08)});
  return lines;
}

class TextCaptureTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    auto fake = std::make_unique<FakeTextRecognizer>();
    // The process-wide slot takes ownership; this raw pointer stays good until TearDown() swaps
    // the fake out.
    recognizer_ = fake.get();
    previousRecognizer_ = setTextRecognizer(std::move(fake));
    previousPower_ = setPowerState(std::make_unique<FixedPowerState>(false));
    capture_ = std::make_unique<TextCapture>(
        *devices_, *library_, [this](const TextCapture::Notice& n) { notices_.push_back(n); });
  }
  void TearDown() override {
    // Background indexing may still be using the fakes and the library, so it has to end before
    // they are replaced or destroyed.
    TextCapture::waitUntilIndexed();
    threadPool(Priority::Utility).waitForDone();
    capture_.reset();
    setPowerState(std::move(previousPower_));
    setTextRecognizer(std::move(previousRecognizer_));
    ControllerTest::TearDown();
  }

  void answerWith(const QStringList& texts) {
    recognizer_->setAnswer(
        [texts](const QImage&, const RecognitionRequest&) { return linesOf(texts); });
  }
  void selectArea() {
    // One answer serves one capture. The 100 x 50 point area is what becomes 200 x 100 for the
    // recogniser.
    devices_->answers.push_back(
        SelectionResult::area(1, QRectF(0, 0, 400, 300), QRectF(10, 20, 100, 50)));
  }
  void run(bool oneLine) {
    selectArea();
    runTask(capture_->captureText(oneLine, std::chrono::steady_clock::now()));
  }
  // An empty clipboard and an empty text both read as an empty string.
  QString clipboardText() { return board().current() ? board().current()->text() : QString(); }

  FakeTextRecognizer* recognizer_ = nullptr;
  std::unique_ptr<TextCapture> capture_;
  std::vector<TextCapture::Notice> notices_;
  std::unique_ptr<TextRecognizer> previousRecognizer_;
  std::unique_ptr<PowerState> previousPower_;
};

TEST_F(TextCaptureTest, CopiesTheTextAndCountsItsLines) {
  // The blank middle line counts towards the three and survives in the copied text, but the
  // one-line form below drops it.
  answerWith({"First line", "", "Third line"});
  run(false);
  EXPECT_EQ(clipboardText(), QStringLiteral("First line\n\nThird line"));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].title, QStringLiteral("Copied 3 lines of text"));
  EXPECT_EQ(notices_[0].detail, QStringLiteral("First line"));
  EXPECT_FALSE(notices_[0].action);
  EXPECT_EQ(notices_[0].seconds, 2.5);
  // The grab is the selection, without the pointer; at scale 1 the recogniser gets it doubled.
  ASSERT_EQ(devices_->displayCalls.size(), 1u);
  EXPECT_FALSE(devices_->displayCalls[0].cursor);
  EXPECT_EQ(recognizer_->calls().at(0).size, QSize(200, 100));

  // Cleared so that index 0 is the second run's notice.
  notices_.clear();
  run(true);
  EXPECT_EQ(clipboardText(), QStringLiteral("First line Third line"));
  EXPECT_EQ(notices_.at(0).title, QStringLiteral("Copied 1 line of text"));
}

TEST_F(TextCaptureTest, OneLineFormTrimsAndDropsEmptyPieces) {
  // Covers CRLF, a lone CR, U+2028 and U+0085 as breaks. The pieces trim to a, b, an empty one, c,
  // d and e, and the empty one leaves no double space.
  EXPECT_EQ(TextCapture::oneLineForm(QStringLiteral("  a \t\r\nb\u2028   \n\tc  \rd\u0085e")),
            QStringLiteral("a b c d e"));
  EXPECT_EQ(TextCapture::oneLineForm(QStringLiteral(" \n \t ")), QString());
}

TEST_F(TextCaptureTest, FirstLineIsCutAtSixtyCharacters) {
  const QString sixty(60, u'x');
  // Exactly sixty is left whole; the ellipsis comes with the sixty-first.
  EXPECT_EQ(TextCapture::copiedNotice(sixty, std::nullopt).detail, sixty);
  EXPECT_EQ(TextCapture::copiedNotice(sixty + u'y', std::nullopt).detail,
            sixty + QStringLiteral("…"));
  // Characters as people see them: a letter with its accent counts once.
  const QString accented = QString(59, u'x') + QStringLiteral("e\u0301z");
  EXPECT_EQ(TextCapture::copiedNotice(accented, std::nullopt).detail,
            QString(59, u'x') + QStringLiteral("e\u0301…"));
  // Leading blank lines are skipped when picking the detail.
  EXPECT_EQ(TextCapture::copiedNotice(QStringLiteral("\n\nthird"), std::nullopt).detail,
            QStringLiteral("third"));
}

TEST_F(TextCaptureTest, OffersToOpenTheFirstWebLink) {
  answerWith({"docs at https://example.com/guide"});
  run(false);
  ASSERT_TRUE(notices_.at(0).action);
  EXPECT_EQ(notices_[0].action->title, QStringLiteral("Open Link"));
  EXPECT_EQ(notices_[0].seconds, 6);
  // Has to be in place before the handler runs, so that the opened address is recorded.
  ScopedDesktopOpener opener;
  notices_[0].action->handler();
  EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/guide"))});

  struct Case {
    const char* text;
    bool detectLinks;
  };
  // Two ways to get no action: a link that is not a web link, and a web link with detection
  // switched off. The notice then keeps the short 2.5 seconds.
  for (const Case& c : {Case{"files at ftp://example.org/pub", true},
                        Case{"docs at https://example.com/guide", false}}) {
    SCOPED_TRACE(c.text);
    notices_.clear();
    defaults().setValue(key::ocrDetectLinks, c.detectLinks);
    answerWith({QString::fromUtf8(c.text)});
    run(false);
    EXPECT_FALSE(notices_.at(0).action);
    EXPECT_EQ(notices_[0].seconds, 2.5);
  }
}

TEST_F(TextCaptureTest, NoTextLeavesTheClipboardAlone) {
  auto previous = std::make_unique<QMimeData>();
  previous->setText(QStringLiteral("kept"));
  clipboard().write(std::move(previous));
  answerWith({});
  run(false);
  EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].title, QStringLiteral("No text found"));
  EXPECT_TRUE(rows().isEmpty());  // keepOCRCaptures is off
}

TEST_F(TextCaptureTest, LanguageSettingsReachTheRecogniser) {
  answerWith({"x"});
  run(false);
  // Changed between two runs of the same TextCapture, so the settings must be read per capture and
  // not once at construction.
  defaults().setValue(key::ocrLanguage, QStringLiteral("de-DE"));
  defaults().setValue(key::ocrLanguageCorrection, false);
  run(false);
  const auto calls = recognizer_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].request.language, std::nullopt);  // "auto"
  EXPECT_TRUE(calls[0].request.languageCorrection);
  EXPECT_EQ(calls[1].request.language, QStringLiteral("de-DE"));
  EXPECT_FALSE(calls[1].request.languageCorrection);
}

TEST_F(TextCaptureTest, RecognitionFailureIsThrownBeforeThePendingNoticeShows) {
  recognizer_->setAnswer(
      [](const QImage&, const RecognitionRequest&) -> std::vector<RecognizedLine> {
        throw RecognitionError(QStringLiteral("unreadable"));
      });
  selectArea();
  EXPECT_THROW(runTask(capture_->captureText(false, std::chrono::steady_clock::now())),
               RecognitionError);
  // Waits past the delay to prove that the failure also called off the pending notice, and did not
  // merely come before it.
  runTask(sleepForSeconds(TextCapture::kPendingDelay + 0.1));
  EXPECT_TRUE(notices_.empty());
}

TEST_F(TextCaptureTest, SlowRecognitionShowsThePendingNoticeFirst) {
  recognizer_->setAnswer([](const QImage&, const RecognitionRequest&) {
    // Must stay longer than kPendingDelay, or the first notice would not appear.
    QThread::msleep(400);
    return linesOf({"late"});
  });
  run(false);
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].title, QStringLiteral("Recognizing text…"));
  EXPECT_EQ(notices_[0].seconds, 10);
  EXPECT_EQ(notices_[1].title, QStringLiteral("Copied 1 line of text"));
}

TEST_F(TextCaptureTest, KeptCaptureIsStoredAndIndexed) {
  defaults().setValue(key::keepOCRCaptures, true);
  answerWith({});  // stored even without text
  run(false);
  // The command can return before the index has written its row.
  TextCapture::waitUntilIndexed();
  ASSERT_EQ(rows().size(), 1);
  // An empty text, not an absent one: the row was indexed and nothing was found.
  EXPECT_EQ(rows().front().ocrText, QString());
  EXPECT_EQ(recognizer_->calls().size(), 2u);  // the command, then the index
}

TEST_F(TextCaptureTest, IndexWritesTheTextUnlessSavingPower) {
  QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  answerWith({"searchable words"});
  defaults().setValue(key::ocrLanguage, QStringLiteral("de-DE"));  // not used by the index
  const CaptureRecord record = library_->saveImageCapture(image, false, 2);
  capture_->indexText(record, image, 2);
  TextCapture::waitUntilIndexed();
  EXPECT_EQ(rows().front().ocrText, QStringLiteral("searchable words"));
  EXPECT_EQ(recognizer_->calls().back().request.language, std::nullopt);

  // The state this returns is dropped on purpose: previousPower_ still holds the one from before
  // the test, which TearDown() restores.
  setPowerState(std::make_unique<FixedPowerState>(true));
  answerWith({"other words"});
  capture_->indexText(record, image, 2);
  TextCapture::waitUntilIndexed();
  // Had indexing run while saving power, the row would now read "other words".
  EXPECT_EQ(rows().front().ocrText, QStringLiteral("searchable words"));
}

}  // namespace
}  // namespace orvixel::test
