/*
 * Runs annotation sessions inside a selection overlay on a fake host and checks how they start,
 * end and follow a moved selection. SetUp holds the overlay open, start() launches the run as a
 * coroutine, the test acts on the session's model, canvas or bar, and runTask collects the answer.
 * Screen captures wait in a queue, so a test decides when and in which order they complete. An
 * overlay must be held before start(), or the run ends without an answer. The placement of the bar
 * is checked separately, as plain geometry.
 */
#include "DocumentFixtures.h"
#include "ScopedEditorDefaults.h"

#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/InlineAnnotation.h"
#include "Orvixel/editor/InlineBar.h"
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "tests/overlay/FakeOverlayHost.h"
#include "tests/overlay/OverlayTestEvents.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunTask.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace orvixel {
namespace {

using test::drag;
using test::FakeOverlayHost;
using test::makeAnnotation;

using Answer = std::optional<InlineResult>;

// One flat colour per image lets a test tell from a single pixel which capture the model holds.
QImage solid(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// A selection overlay on a fake desktop (display 11 at 1x, display 22 at 2x beside it), held
// open on an area, with re-captures the test answers one by one.
class InlineAnnotationTest : public ::testing::Test {
 protected:
  // A requested area together with the answer its coroutine waits for. Entries stay in request
  // order, so grabs[0] is the oldest.
  struct Grab {
    QRectF rect;
    OneShot<std::optional<QImage>> answer;
  };

  // Also called in the middle of a test, to hold the overlay again after a run has closed it.
  // complete() comes before runTask so that the held task has its result when it is waited for.
  void SetUp() override {
    auto held =
        overlay.begin(SelectionMode::area, SelectionOverlay::Clock::now(), std::nullopt, {}, true);
    overlay.complete(SelectionResult::area(11, QRectF(0, 0, 1920, 1080), QRectF()));
    test::runTask(std::move(held));
    ASSERT_TRUE(overlay.isOpen());
  }

  InlineCapture capture() {
    return [this](QRectF rect) {
      grabs.push_back({rect, {}});
      return waitFor(grabs.back().answer);
    };
  }
  // The answer is taken by value, so the coroutine holds no reference into the queue; resuming the
  // entry in grabs still wakes it.
  static QCoro::Task<std::optional<QImage>> waitFor(OneShot<std::optional<QImage>> answer) {
    std::optional<QImage> image = co_await answer;
    // A null image stands for a capture that fails with an exception, which lets a test cause one
    // with resume(QImage()). An empty optional is passed on as it is.
    if (image && image->isNull()) throw std::runtime_error("display went away");
    co_return image;
  }

  // Starts a run on `global` (y up) of display `id`; the image has the area's pixel size.
  QCoro::Task<Answer> start(QRectF global, quint32 id = 11, double scale = 1) {
    // The run proceeds to its first wait before this returns, which is why tests can ask for
    // session() on the next line. An area of 400 × 200 at scale 2 gets an 800 × 400 image.
    return annotate(overlay, solid((global.size() * scale).toSize(), Qt::gray), scale, id, global,
                    capture());
  }
  std::shared_ptr<InlineSession> session() const {
    // Null when no run is active, which is what the tests check before using it.
    return std::dynamic_pointer_cast<InlineSession>(overlay.inlineSession());
  }
  OverlayView* view(quint32 id = 11) const { return overlay.panel(id)->view; }
  // A key press as the panel's window receives it.
  void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 id = 11) {
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(overlay.panel(id)->panel->windowHandle(), &event);
  }

  test::ScopedEditorDefaults defaults;
  FakeOverlayHost host;
  // Built from host and so declared after it; members are destroyed in reverse order, so the
  // overlay goes before its host.
  SelectionOverlay overlay{host};
  std::deque<Grab> grabs;
};

TEST_F(InlineAnnotationTest, CanvasLiesOverTheSelectionWithTheBarBelowIt) {
  // Read before the run starts, so that the difference counts only what the run itself grabs.
  const int grabs = host.grabs;
  auto run = start(QRectF(100, 300, 1200, 200));
  // The grab may have ended while the area was captured; the run takes the keyboard again.
  EXPECT_EQ(host.grabs, grabs + 1);
  const auto s = session();
  ASSERT_TRUE(s);
  EditorCanvas* canvas = s->canvas();
  EXPECT_EQ(canvas->parentWidget(), view());
  // y up 300…500 on a 1080-point display is 580…780 from the top.
  EXPECT_EQ(canvas->geometry(), QRect(100, 580, 1200, 200));
  // The view keeps the area with y up, while the canvas geometry above is in widget coordinates
  // with y down.
  EXPECT_EQ(view()->inlineRect(), QRectF(100, 300, 1200, 200));
  EXPECT_EQ(s->model()->tool(), Tool::arrow);
  EXPECT_EQ(s->model()->doc().baseImageFile, QString());
  EXPECT_EQ(s->model()->doc().version, 1);
  const QRect bar = s->bar()->geometry();
  // The canvas starts at 580 and is 200 high, so it ends at 780 and the bar follows after a gap of
  // 8.
  EXPECT_EQ(bar.top(), 780 + 8);
  // QRect::right() is one less than left plus width, hence the + 1. The selection ends at 100 +
  // 1200 = 1300.
  EXPECT_EQ(bar.right() + 1, 1300) << "right-aligned with the selection";
  EXPECT_TRUE(s->bar()->isVisibleTo(view()));
  EXPECT_TRUE(canvas->isVisibleTo(view()));
  EXPECT_EQ(view()->window()->focusWidget(), canvas) << "keys the bar declines reach the canvas";

  key(Qt::Key_Return);
  const Answer answer = test::runTask(std::move(run));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->action, InlineAction::done);
  EXPECT_FALSE(overlay.isOpen());
  EXPECT_FALSE(overlay.inlineSession());
  EXPECT_FALSE(view()->inlineRect());
}

TEST_F(InlineAnnotationTest, NoRunWithoutAHeldOverlayOrOnAnUnknownDisplay) {
  // The order matters: this call closes the overlay that SetUp held, so the second one, on a known
  // display, finds no held overlay.
  EXPECT_FALSE(test::runTask(start(QRectF(0, 0, 10, 10), 99)));
  EXPECT_FALSE(overlay.isOpen()) << "an unknown display closes the overlay";
  EXPECT_FALSE(test::runTask(start(QRectF(0, 0, 10, 10))));
  EXPECT_FALSE(overlay.inlineSession());
}

TEST_F(InlineAnnotationTest, KeysEndTheRunUndoOrPassToTheCanvas) {
  // What one key press should do. `handled` is the result of inlineKeyDown; with `ends` empty and
  // `cancels` false the run goes on, and `cancels` means it ends without an answer.
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool handled;
    std::optional<InlineAction> ends;  // the action when the run ends
    bool cancels;
  };
  const auto ctrl = Qt::ControlModifier;
  const Case cases[] = {
      {Qt::Key_Return, {}, true, InlineAction::done, false},
      {Qt::Key_Enter, Qt::KeypadModifier, true, InlineAction::done, false},
      {Qt::Key_Return, Qt::ShiftModifier, false, {}, false},
      {Qt::Key_Return, Qt::AltModifier, false, {}, false},
      {Qt::Key_Return, ctrl, false, {}, false},
      {Qt::Key_C, ctrl, true, InlineAction::copy, false},
      {Qt::Key_S, ctrl, true, InlineAction::save, false},
      {Qt::Key_U, ctrl, true, InlineAction::upload, false},
      {Qt::Key_E, ctrl, true, InlineAction::editor, false},
      {Qt::Key_C, ctrl | Qt::ShiftModifier, false, {}, false},
      {Qt::Key_C, ctrl | Qt::AltModifier, false, {}, false},
      {Qt::Key_X, ctrl, false, {}, false},
      {Qt::Key_R, {}, false, {}, false},
      {Qt::Key_Escape, Qt::ShiftModifier, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
    // A finished run may have closed the overlay, and start() needs a held one.
    if (!overlay.isOpen()) SetUp();
    auto run = start(QRectF(100, 300, 400, 200));
    const auto s = session();
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    // Called directly instead of through key(), because the return value tells whether the key was
    // taken or left to the canvas.
    EXPECT_EQ(overlay.inlineKeyDown(&event), c.handled);
    const bool ends = c.ends || c.cancels;
    EXPECT_EQ(s->isFinished(), ends);
    // A run the key did not end is finished by hand, since runTask would otherwise wait for an
    // answer that never comes. It then yields none, just like a cancelled run.
    if (!ends) s->finish(std::nullopt);
    const Answer answer = test::runTask(std::move(run));
    if (c.ends) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->action, *c.ends);
      // The answer hands over the session's own model, so the edits made during the run go with
      // it.
      EXPECT_EQ(answer->model, s->model());
    } else {
      EXPECT_FALSE(answer);
    }
  }
}

TEST_F(InlineAnnotationTest, EscapeDeselectsFirstAndUndoRedoAreKeys) {
  auto run = start(QRectF(100, 300, 400, 200));
  EditorModel& model = *session()->model();
  const EditorDocument empty = model.doc();
  EditorDocument drawn = empty;
  drawn.annotations.push_back(makeAnnotation(kind::Rect{QRectF(10, 10, 50, 50)}));
  // Takes the new document and the one before it, and records the change as a step that the keys
  // below can undo and redo.
  model.applyDocument(drawn, empty);
  model.setSelection(drawn.annotations[0].id);

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model.doc(), empty);
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(model.doc(), drawn);
  // Selected again so that the first Escape has something to deselect. With nothing selected, the
  // second one cancels the run.
  model.setSelection(drawn.annotations[0].id);
  key(Qt::Key_Escape);
  EXPECT_FALSE(model.selection());
  EXPECT_FALSE(session()->isFinished());
  key(Qt::Key_Escape);
  EXPECT_FALSE(test::runTask(std::move(run)));
}

TEST_F(InlineAnnotationTest, ReturnWhileTypingGoesToTheTextAndTheTextIsKept) {
  auto run = start(QRectF(100, 300, 400, 200));
  const auto s = session();
  // With the text tool, a press and release at one point starts a text; the assertion below makes
  // sure of it before anything is typed.
  s->model()->setTool(Tool::text);
  EditorCanvas* canvas = s->canvas();
  const QPoint at(50, 50);
  QMouseEvent down(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(canvas, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton,
                 Qt::NoButton, {});
  QApplication::sendEvent(canvas, &up);
  ASSERT_TRUE(s->model()->isEditingText());
  // Inserted straight into the text view, so that Return is the only key press in this test.
  canvas->textView()->insertPlainText(QStringLiteral("Hi"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Without a text being edited this same key ends the run as done. Here it is declined, so the
  // text view can take it.
  EXPECT_FALSE(overlay.inlineKeyDown(&enter));
  EXPECT_FALSE(s->isFinished());

  // Done commits the text being typed.
  s->finish(InlineAction::done);
  const Answer answer = test::runTask(std::move(run));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->model->doc().annotations.size(), 1u);
  const auto* text = std::get_if<kind::Text>(&answer->model->doc().annotations[0].kind);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string, QStringLiteral("Hi"));
}

TEST_F(InlineAnnotationTest, MovedSelectionIsCapturedAgainAndAnnotationsKeepTheirScreenPlace) {
  // On the 2x display: its frame starts at x 1920.
  auto run = start(QRectF(1920 + 100, 300, 400, 200), 22, 2);
  const auto s = session();
  EditorModel& model = *s->model();
  const EditorDocument empty = model.doc();
  EditorDocument drawn = empty;
  drawn.annotations.push_back(makeAnnotation(kind::Rect{QRectF(100, 100, 50, 50)}));
  model.applyDocument(drawn, empty);

  // Grab the dimmed screen beside the selection and move it 10 right and 20 up.
  OverlayView* v = view(22);
  // As on a desktop that gives the grabbing panel the focus: hiding the canvas passes it on.
  QApplication::setActiveWindow(v->window());
  ASSERT_EQ(QApplication::focusWidget(), s->canvas());
  // Points count y upwards here. x 700 lies beyond the area's right edge at 500, so the press
  // lands beside the selection, and going from 700 to 720 raises it by 20.
  test::press(v, {700, 700});
  test::dragTo(v, {710, 720});
  EXPECT_FALSE(s->canvas()->isVisible()) << "hidden while the area changes";
  test::release(v, {710, 720});
  ASSERT_EQ(grabs.size(), 1u);
  // The capture is asked for in desktop coordinates, including the display's 1920, whereas
  // s->rect() further down is relative to the display.
  EXPECT_EQ(grabs[0].rect, QRectF(1920 + 110, 320, 400, 200));
  grabs[0].answer.resume(solid(QSize(800, 400), Qt::white));
  // The canvas returns only once the resumed coroutine has delivered the image, so the test waits
  // for it to show.
  ASSERT_TRUE(test::eventually([&] { return s->canvas()->isVisible(); }));
  EXPECT_EQ(QApplication::focusWidget(), s->canvas()) << "keys reach the canvas again";

  EXPECT_EQ(s->rect(), QRectF(110, 320, 400, 200));
  EXPECT_EQ(model.base().pixelColor(0, 0), QColor(Qt::white));
  const auto* rect = std::get_if<kind::Rect>(&model.doc().annotations[0].kind);
  ASSERT_TRUE(rect);
  // The image's left edge moved 10 points right, so x is 100 − 10 · 2 = 80. Its top edge moved 20
  // points up, so y is 100 + 20 · 2 = 140.
  EXPECT_EQ(rect->rect, QRectF(80, 140, 50, 50)) << "dx −20, dy +40 pixels";
  // The step recorded above is gone: its document holds positions measured from the old area.
  EXPECT_FALSE(model.undo().canUndo());
  EXPECT_EQ(s->canvas()->geometry().topLeft(), v->toWidget(QRectF(110, 320, 400, 200)).topLeft());
  s->finish(InlineAction::done);
  test::runTask(std::move(run));
}

TEST_F(InlineAnnotationTest, OnlyTheNewestReselectionIsAppliedAndFailuresLeaveTheImage) {
  auto run = start(QRectF(100, 300, 400, 200));
  const auto s = session();
  const QImage first = s->model()->base();
  OverlayView* v = view();
  // Both moves happen before any capture is answered. The left edge goes from 100 to 110 and then
  // to 130, so grabs[1] belongs to the final place.
  drag(v, {700, 700}, {710, 700});
  drag(v, {710, 700}, {730, 700});
  ASSERT_EQ(grabs.size(), 2u);
  // The older grab completes last: it is dropped.
  grabs[1].answer.resume(solid(QSize(400, 200), Qt::green));
  ASSERT_TRUE(test::eventually([&] { return s->canvas()->isVisible(); }));
  grabs[0].answer.resume(solid(QSize(400, 200), Qt::red));
  // Nothing should change, so there is no condition to wait for; the pause gives a wrongly applied
  // image time to show up.
  QTest::qWait(20);
  EXPECT_EQ(s->model()->base().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(s->rect(), QRectF(130, 300, 400, 200));

  // A grab that fails (throws) is no image: the canvas stays hidden over the old pixels.
  drag(v, {730, 700}, {750, 700});
  ASSERT_EQ(grabs.size(), 3u);
  grabs[2].answer.resume(QImage());
  QTest::qWait(20);
  EXPECT_FALSE(s->canvas()->isVisible());
  // The drag went on to 150, but the session takes over a new area only together with its image,
  // so both stay as they were.
  EXPECT_EQ(s->rect(), QRectF(130, 300, 400, 200));

  // Done while a grab is pending returns the image from before it; the late image is dropped.
  drag(v, {750, 700}, {770, 700});
  // The run has to end before the capture is answered; the other way round, the blue image could
  // still be applied.
  key(Qt::Key_Return);
  grabs[3].answer.resume(solid(QSize(400, 200), Qt::blue));
  const Answer answer = test::runTask(std::move(run));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->model->base().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_NE(first.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(InlineAnnotationTest, DisplayChangeCancelsTheRun) {
  auto run = start(QRectF(100, 300, 400, 200));
  host.setDisplays({FakeOverlayHost::display(11, QRectF(0, 0, 1280, 720), 1)});
  // No key is pressed and finish() is not called, so an empty answer here comes from the display
  // change alone.
  EXPECT_FALSE(test::runTask(std::move(run)));
}

TEST(InlineBarPlacement, UnderAboveOrInsideTheSelectionWithinTheMargins) {
  const QRectF bounds(0, 0, 1000, 800);
  const QSizeF bar(300, 36);
  struct Case {
    const char* name;
    QRectF selection;
    QPointF origin;
  };
  // Origins are lower left corners with y up. Under the first selection x is 500 − 300 = 200. At
  // the bottom edge 0 − 8 − 36 is below the display, so the bar goes above, at 200 + 8. With no
  // room on either side it sits inside, 8 above the lower edge. A margin of 4 limits x: 1000 − 300
  // = 700 becomes 696, and 100 − 300 = −200 becomes 4.
  const Case cases[] = {
      {"under", QRectF(100, 300, 400, 200), QPointF(200, 300 - 8 - 36)},
      {"above, touching the bottom", QRectF(100, 0, 400, 200), QPointF(200, 208)},
      {"inside, filling the display", bounds, QPointF(700 - 4, 8)},
      {"at the right edge", QRectF(800, 300, 200, 100), QPointF(1000 - 300 - 4, 256)},
      {"narrower than the bar at the left", QRectF(0, 300, 100, 100), QPointF(4, 256)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inlineBarOrigin(c.selection, bounds, bar), c.origin);
  }
}

}  // namespace
}  // namespace orvixel
