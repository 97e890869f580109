/*
 * Checks the area command when the selection stays open and is annotated in place before anything
 * is stored. SetUp() queues one selection on a display with factor 2, answerWith() decides how the
 * fake annotation run ends, and capture() runs the command to its end. The run returns an action
 * together with an editor model, and the tests compare the stored pixels, the files beside the
 * capture and the delivery's effects with that answer. The last test takes the function for
 * grabbing a changed selection out of the recorded call and runs it by itself.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/editor/EditorJson.h"
#include "Orvixel/editor/EditorModel.h"
#include "tests/support/RunTask.h"

#include <QFile>

namespace orvixel::test {
namespace {

using Kind = CaptureError::Kind;

// Summed over all days, so the result doesn't depend on the date at which the test runs.
qint64 inlineUses() {
  qint64 total = 0;
  for (const auto& day : Usage::readCounts()) total += day.value(QStringLiteral("inline_annotate"));
  return total;
}

// The same blue as the Rgba{0, 0, 1, 1} in answerWith(), here in steps of 0 to 255 and there from
// 0 to 1.
const QColor kInk(0, 0, 255);

// Inline annotation on by default: the area command hands the held selection to it.
class InlineHandOffTest : public ControllerTest {
 protected:
  // Exactly one selection is queued, so a test that captures more than once has to queue the
  // others itself. At factor 2 the 100 × 50 points become 200 × 100 pixels.
  void SetUp() override {
    ControllerTest::SetUp();
    devices_->displays = {{7, QRectF(0, 0, 400, 300), 2, nullptr}};
    // 100 × 50 points whose top edge is 20 points below the display's top.
    devices_->answers.push_back(
        SelectionResult::area(7, QRectF(0, 0, 400, 300), QRectF(30, 230, 100, 50)));
  }

  // The run answers `action`, with a filled rectangle drawn over the base when `drawn`.
  void answerWith(std::optional<InlineAction> action, bool drawn) {
    // The model is built inside the callback because the picture and its scale are known only once
    // the command has grabbed them. action and drawn are captured by value, since the callback
    // runs after answerWith() has returned.
    devices_->onAnnotate =
        [action,
         drawn](const FakeCaptureDevices::AnnotateCall& call) -> std::optional<InlineResult> {
      // No result stands for a cancelled run.
      if (!action) return std::nullopt;
      EditorDocument doc;
      doc.pixelSize = QSizeF(call.image.width(), call.image.height());
      doc.scale = call.scale;
      auto model = std::make_shared<EditorModel>(doc, call.image, QString());
      if (drawn) {
        Style style;
        style.color = Rgba{0, 0, 1, 1};
        style.filled = true;
        EditorDocument next = doc;
        // The rectangle covers (0, 0) to (40, 40). Tests look at (10, 10) for ink and at (150, 80)
        // for the untouched base.
        next.annotations.push_back(
            Annotation{QUuid::createUuid(), kind::Rect{QRectF(0, 0, 40, 40)}, style});
        model->applyDocument(next, doc);
      }
      return InlineResult{*action, model};
    };
  }

  void capture(CaptureAction action = CaptureAction::standard) {
    runTask(controller_->captureArea(action, std::chrono::steady_clock::now()));
  }

  QImage storedImage() const {
    const QList<CaptureRecord> latest = rows();
    // A null image when nothing is stored, so the size or colour check in the calling test fails
    // instead of an index running out of range.
    if (latest.isEmpty()) return {};
    return QImage(QDir(library_->captures()).filePath(latest[0].fileName));
  }
};

TEST_F(InlineHandOffTest, HeldSelectionIsAnnotatedAndTheRenderedPictureIsStored) {
  answerWith(InlineAction::done, true);
  capture();

  ASSERT_EQ(devices_->selectCalls.size(), 1u);
  EXPECT_TRUE(devices_->selectCalls[0].keepOpen);
  ASSERT_EQ(devices_->annotateCalls.size(), 1u);
  const auto& call = devices_->annotateCalls[0];
  EXPECT_EQ(call.image.size(), QSize(200, 100));
  EXPECT_EQ(call.scale, 2);
  EXPECT_EQ(call.id, 7u);
  // The annotation run gets the selection in global coordinates with y up, not the flipped
  // rectangle used for the grab.
  EXPECT_EQ(call.globalRect, QRectF(30, 230, 100, 50));
  EXPECT_EQ(inlineUses(), 1);

  const QImage stored = storedImage();
  ASSERT_EQ(stored.size(), QSize(200, 100));
  EXPECT_EQ(stored.pixelColor(10, 10).rgb(), kInk.rgb()) << "the annotation is flattened in";
  EXPECT_EQ(stored.pixelColor(150, 80).rgb(), FakeCaptureDevices::colorOf(7).rgb());
  ASSERT_EQ(rows().size(), 1);
  // With the answer done, the drawing exists in the pixels alone; no editable document is kept
  // beside them.
  EXPECT_FALSE(QFile::exists(library_->captures() + "/" + rows()[0].id + ".json"));
}

TEST_F(InlineHandOffTest, EachAnswerBecomesItsAfterCaptureAction) {
  struct Case {
    InlineAction answer;
    bool drawn;
    const char* effect;  // what the delivery did after storing
  };
  const Case cases[] = {
      {InlineAction::copy, true, "copied"},        {InlineAction::save, false, "saved"},
      {InlineAction::upload, true, "uploaded"},    {InlineAction::editor, false, "editor"},
      {InlineAction::done, false, "nothing else"},
  };
  // Drops the selection queued by SetUp(), as each round queues its own.
  devices_->answers.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    devices_->answers.push_back(
        SelectionResult::area(7, QRectF(0, 0, 400, 300), QRectF(30, 230, 100, 50)));
    // Toasts and saved files pile up over the rounds, so they are compared with their number
    // before the capture. The neighbours' calls carry the capture's id and need no such start
    // value.
    const size_t toasts = prompts_->toasts.size();
    const qsizetype saved = savedFiles().size();
    answerWith(c.answer, c.drawn);
    capture();
    ASSERT_EQ(rows().size(), 1);
    const QString id = rows()[0].id;
    // The growth check matters: the "Copied" toast of the first round stays last in the list and
    // would otherwise count for later rounds too.
    const bool copied =
        prompts_->toasts.size() > toasts && prompts_->toasts.back().title == "Copied";
    EXPECT_EQ(copied, c.answer == InlineAction::copy);
    EXPECT_EQ(savedFiles().size() - saved, c.answer == InlineAction::save ? 1 : 0);
    EXPECT_EQ(neighbours_.calls.contains("upload:" + id), c.answer == InlineAction::upload);
    EXPECT_EQ(neighbours_.calls.contains("editor:" + id), c.answer == InlineAction::editor);
    // The ink must be there exactly when something was drawn, whichever action was answered.
    EXPECT_EQ(storedImage().pixelColor(10, 10).rgb() == kInk.rgb(), c.drawn);
  }
}

TEST_F(InlineHandOffTest, OpenInEditorKeepsTheDocumentBesideTheUndecoratedCapture) {
  // Decorations would change the pixels the annotations were drawn over.
  defaults().setValue(key::shotBorder, true);
  answerWith(InlineAction::editor, true);
  capture();

  ASSERT_EQ(rows().size(), 1);
  const QString id = rows()[0].id;
  EXPECT_TRUE(neighbours_.calls.contains("editor:" + id));
  const QImage stored = storedImage();
  // Still the grabbed size although the border is switched on, so no decoration was added.
  ASSERT_EQ(stored.size(), QSize(200, 100));
  EXPECT_EQ(stored.pixelColor(10, 10).rgb(), kInk.rgb());
  // The capture itself has the drawing flattened in. The .orig.png holds the bare picture, so the
  // editor can place the annotations from the JSON over it again without showing them twice.
  const QImage original(library_->captures() + "/" + id + ".orig.png");
  ASSERT_EQ(original.size(), QSize(200, 100));
  EXPECT_EQ(original.pixelColor(10, 10).rgb(), FakeCaptureDevices::colorOf(7).rgb());
  QFile json(library_->captures() + "/" + id + ".json");
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  EXPECT_EQ(documentFromJson(json.readAll()).annotations.size(), 1u);
  ASSERT_EQ(cards().size(), 1);
  EXPECT_EQ(cards()[0]->thumbnail().pixelColor(5, 5).rgb(), kInk.rgb()) << "the card shows it";
}

TEST_F(InlineHandOffTest, CancelStoresNothingButKeepsThePreviousArea) {
  answerWith(std::nullopt, false);
  capture();
  EXPECT_EQ(devices_->annotateCalls.size(), 1u);
  EXPECT_TRUE(captureFiles().isEmpty());
  // A cancelled run is not counted as a use, although the annotation was opened.
  EXPECT_EQ(inlineUses(), 0);
  // The area is remembered once it is selected, whatever becomes of the annotation. y is flipped:
  // 300 − (230 + 50) = 20.
  EXPECT_EQ(loadPreviousArea(), (PreviousArea{7, QRectF(30, 20, 100, 50)}));
}

TEST_F(InlineHandOffTest, FixedActionsAndTheSwitchOffSkipInlineAnnotation) {
  // The callback is installed although it must not run, so a wrong turn would leave an entry in
  // annotateCalls.
  answerWith(InlineAction::done, true);
  // The action is already fixed, so there is nothing for the annotation to answer. This capture
  // uses up the selection from SetUp().
  capture(CaptureAction::copy);
  defaults().setValue(key::inlineAnnotate, false);
  devices_->answers.push_back(
      SelectionResult::area(7, QRectF(0, 0, 400, 300), QRectF(30, 230, 100, 50)));
  capture();
  ASSERT_EQ(devices_->selectCalls.size(), 2u);
  EXPECT_FALSE(devices_->selectCalls[0].keepOpen);
  EXPECT_FALSE(devices_->selectCalls[1].keepOpen);
  EXPECT_TRUE(devices_->annotateCalls.empty());
  EXPECT_EQ(captureFiles().size(), 2);
}

TEST_F(InlineHandOffTest, FailedGrabOfAHeldSelectionClosesTheOverlayBeforeTheError) {
  devices_->displayError = Kind::displayNotFound;
  // captureArea is called without the gate here, so the error reaches the test instead of becoming
  // an alert.
  EXPECT_THROW(capture(), CaptureError);
  // A held selection is still on screen when the grab fails. Without this close it would stay
  // there behind the error.
  EXPECT_EQ(devices_->closes, 1);
  EXPECT_TRUE(devices_->annotateCalls.empty());
}

TEST_F(InlineHandOffTest, ReselectionIsCutFromTheStillOrGrabbedLive) {
  defaults().setValue(key::freezeScreen, true);
  // The run is cancelled at once; the test needs just the recorded call with its capture function.
  answerWith(std::nullopt, false);
  capture();
  ASSERT_EQ(devices_->annotateCalls.size(), 1u);
  // The function is used after the command has ended, so it can't rely on anything that lived only
  // inside that command.
  const InlineCapture fromStill = devices_->annotateCalls[0].capture;
  const size_t grabs = devices_->displayCalls.size();
  // Half a point at 2x is one whole pixel of the still.
  const std::optional<QImage> cut = runTask(fromStill(QRectF(10.5, 200, 20, 10)));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), QSize(40, 20));
  EXPECT_EQ(devices_->displayCalls.size(), grabs) << "no live grab with a still";

  // A null still selects the live route: each call waits for the cover and grabs the display
  // again.
  const InlineCapture live = recaptureArea(*devices_, 7, QRectF(0, 0, 400, 300), QImage());
  const int waits = devices_->coverWaits;
  const std::optional<QImage> grabbed = runTask(live(QRectF(10, 200, 20, 10)));
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(devices_->coverWaits, waits + 1);
  // 300 − (200 + 10) = 90, the same flip as for the first grab.
  EXPECT_EQ(devices_->displayCalls.back().rect, QRectF(10, 90, 20, 10));
  EXPECT_FALSE(devices_->displayCalls.back().cursor);
  devices_->displayError = Kind::displayNotFound;
  EXPECT_THROW(runTask(live(QRectF(10, 200, 20, 10))), CaptureError);
}

}  // namespace
}  // namespace orvixel::test
