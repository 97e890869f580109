#include "Orvixel/editor/InlineSession.h"

#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorLog.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/InlineAnnotation.h"
#include "Orvixel/editor/SelfSizingHost.h"
#include "Orvixel/overlay/OverlayView.h"

#include <QKeyEvent>

#include <exception>

namespace orvixel {
namespace {

// The modifiers that choose a command: Shift, Ctrl (Command), Alt (Option) and Super (Control);
// keypad and the locks play no part.
Qt::KeyboardModifiers commandModifiers(const QKeyEvent* event) {
  return event->modifiers() &
         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The letter of the key pressed, lower case, whatever the modifiers made of its text.
QChar keyLetter(const QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(char('a' + (key - Qt::Key_A)));
  const QString text = event->text();
  if (text.size() == 1 && text.at(0).isLetter()) return text.at(0).toLower();
  return {};
}

void removeFromView(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  // Deleted from the event loop: the call may come from one of its own buttons.
  widget->deleteLater();
}

}  // namespace

InlineSession::InlineSession(std::shared_ptr<EditorModel> model, EditorCanvas* canvas, QRectF rect,
                             double scale)
    : model_(std::move(model)), canvas_(canvas), rect_(rect), scale_(scale) {
  continuation_.emplace();
}

InlineSession::~InlineSession() {
  finish(std::nullopt);
}

QCoro::Task<InlineAnswer> InlineSession::finished() {
  if (!continuation_) co_return std::nullopt;
  const OneShot<InlineAnswer> waiter = *continuation_;
  co_return co_await waiter;
}

void InlineSession::finish(InlineAnswer action) {
  if (!continuation_) return;
  const OneShot<InlineAnswer> continuation = *continuation_;
  continuation_.reset();
  if (canvas_) canvas_->endTextEditing();
  removeFromView(canvas_);
  removeFromView(bar_);
  continuation.resume(action);
}

bool InlineSession::keyDown(QKeyEvent* event) {
  if (isFinished()) return false;
  if (model_->isEditingText()) return false;
  const Qt::KeyboardModifiers held = commandModifiers(event);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (held != Qt::NoModifier) return false;
      finish(InlineAction::done);
      return true;
    case Qt::Key_Escape:
      if (model_->selection())
        model_->setSelection(std::nullopt);
      else
        finish(std::nullopt);
      return true;
    default:
      break;
  }
  const bool shift = held.testFlag(Qt::ShiftModifier);
  if (held != Qt::ControlModifier && held != (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  const QChar letter = keyLetter(event);
  if (letter.isNull()) return false;
  if (letter == QLatin1Char('z')) {
    if (shift)
      model_->undo().redo();
    else
      model_->undo().undo();
    return true;
  }
  if (shift) return false;
  switch (letter.toLatin1()) {
    case 'c':
      finish(InlineAction::copy);
      return true;
    case 's':
      finish(InlineAction::save);
      return true;
    case 'u':
      finish(InlineAction::upload);
      return true;
    case 'e':
      finish(InlineAction::editor);
      return true;
    default:
      return false;
  }
}

void InlineSession::reshaped(const QRectF& r, bool final, OverlayView* view, QPointF origin,
                             const std::shared_ptr<const InlineCapture>& capture) {
  if (isFinished() || !bar_) return;
  // The canvas shows only over the area its image came from.
  if (canvas_) canvas_->setVisible(r == rect_);
  placeInlineBar(bar_, view, r, false);
  if (!final) return;
  pending_ = r;
  recapture(r, origin, capture, QPointer<OverlayView>(view));
}

QCoro::Task<> InlineSession::recapture(QRectF r, QPointF origin,
                                       std::shared_ptr<const InlineCapture> capture,
                                       QPointer<OverlayView> view) {
  // The run may end while the grab runs; the session must outlive this frame.
  const std::shared_ptr<InlineSession> self = shared_from_this();
  const QRectF global = r.translated(origin);
  std::optional<QImage> image;
  try {
    image = co_await (*capture)(global);
  } catch (const std::exception& error) {
    editorLog().error(QStringLiteral("inline re-capture failed: %1").arg(error.what()));
  } catch (...) {
    editorLog().error(QStringLiteral("inline re-capture failed"));
  }
  if (!image || image->isNull()) co_return;
  if (isFinished() || !pending_ || *pending_ != r || !view) co_return;
  applyImage(*image, r, view);
}

void InlineSession::applyImage(const QImage& image, const QRectF& r, OverlayView* view) {
  // Image rows run downwards while the view runs upwards: the top edge is the larger y.
  const double dx = (rect_.left() - r.left()) * scale_;
  const double dy = (r.bottom() - rect_.bottom()) * scale_;
  model_->rebase(image, dx, dy);
  rect_ = r;
  placeCanvas(view);
  if (canvas_) {
    canvas_->show();
    // Hiding it during the reshape passed the focus on; keys the session declines go to it.
    if (!model_->isEditingText()) canvas_->setFocus(Qt::OtherFocusReason);
  }
  if (bar_ && bar_->place) bar_->place(bar_);
}

void InlineSession::placeCanvas(OverlayView* view) {
  if (!canvas_ || !view) return;
  canvas_->sizeToFit();
  canvas_->move(view->toWidget(rect_).topLeft().toPoint());
}

}  // namespace orvixel
