/*
 * Hosts the canvas in a scroll area and turns zoom commands, Ctrl+wheel and pinches into one
 * magnification. All of them end in setMagnification, which clamps the value, resizes the canvas
 * and restores the scroll position but does not tell the model; each caller reports to the model
 * when its gesture or command is done. fitting_ records whether a resize should fit again. The
 * constructor installs the handlers through which the model reaches the view.
 */
#include "Orvixel/editor-window/CanvasScrollView.h"

#include "Orvixel/editor/EditorCanvas.h"

#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

constexpr double kWheelNotch = 120;

// The centre of a scroll bar's visible part as a share of its whole range.
double visibleCentre(const QScrollBar* bar) {
  // The range plus one page is the whole content length. With value 100, page 400 and maximum 600
  // the centre is (100 + 200) / 1000 = 0.3.
  const double whole = bar->maximum() + bar->pageStep();
  return whole > 0 ? (bar->value() + bar->pageStep() / 2.0) / whole : 0.5;
}

void restoreCentre(QScrollBar* bar, double share) {
  const double whole = bar->maximum() + bar->pageStep();
  // The reverse of visibleCentre: a share of 0.3 in a length of 2000 with a page of 400 gives 600
  // - 200 = 400. setValue keeps the result within the bar's range.
  bar->setValue(int(std::lround(share * whole - bar->pageStep() / 2.0)));
}

}  // namespace

CanvasScrollView::CanvasScrollView(EditorModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
  canvas_ = new EditorCanvas(model, this);
  setWidget(canvas_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor::fromRgbF(0.16, 0.16, 0.16));
  setPalette(background);
  setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  viewport()->setPalette(background);
  canvas_->installEventFilter(this);

  QPointer<EditorCanvas> canvas(canvas_);
  QPointer<CanvasScrollView> self(this);
  // Assignment replaces any handler the model held, so the view created last on a model is the one
  // that serves it.
  model_.onChange = [canvas] {
    if (canvas) canvas->sizeToFit();
  };
  model_.onEndTextEditing = [canvas] {
    if (canvas) canvas->endTextEditing();
  };
  model_.zoom = [self](EditorModel::ZoomCommand command) {
    if (self) self->applyZoom(command);
  };
  // Waits for the event loop, so the caller can first place the view in its window. With the
  // canvas as context, the call is dropped if the canvas is destroyed earlier.
  QTimer::singleShot(0, canvas_, [canvas] {
    if (canvas && canvas->window()) canvas->setFocus(Qt::OtherFocusReason);
  });
}

// The model outlives its views only briefly (the window closes first); its handlers check the
// weak references they hold.
CanvasScrollView::~CanvasScrollView() = default;

double CanvasScrollView::zoomedMagnification(EditorModel::ZoomCommand command, double current,
                                             const QSizeF& canvas, const QSizeF& visible) {
  switch (command) {
    case EditorModel::ZoomCommand::actual:
      return 1;
    case EditorModel::ZoomCommand::zoomIn:
      return std::min(current * kZoomStep, kMaximumMagnification);
    case EditorModel::ZoomCommand::zoomOut:
      return std::max(current / kZoomStep, kMinimumMagnification);
    case EditorModel::ZoomCommand::fit:
      break;
  }
  // The tighter side decides: a 2000 × 1000 canvas in 1000 × 800 gives min(0.5, 0.8) = 0.5, and
  // the margin makes it 0.475. The floor of 1 avoids dividing by zero, and the cap below keeps a
  // small canvas from being enlarged.
  const double ratio = std::min(visible.width() / std::max(1.0, canvas.width()),
                                visible.height() / std::max(1.0, canvas.height()));
  return std::min(ratio * kFitMargin, 1.0);
}

QSizeF CanvasScrollView::canvasPoints() const {
  return canvas_->viewRect(canvas_->canvasRect()).size();
}

void CanvasScrollView::applyZoom(EditorModel::ZoomCommand command) {
  fitting_ = command == EditorModel::ZoomCommand::fit;
  // The visible area without scroll bars: a fitted canvas needs none.
  const QSizeF visible = fitting_ ? QSizeF(maximumViewportSize()) : QSizeF(viewport()->size());
  setMagnification(zoomedMagnification(command, magnification_, canvasPoints(), visible));
  // Reports the stored value, which may have been clamped, rather than the one computed.
  model_.setMagnification(magnification_);
}

void CanvasScrollView::setMagnification(double magnification) {
  magnification = std::clamp(magnification, kMinimumMagnification, kMaximumMagnification);
  if (magnification == magnification_) return;
  // The centres must be read before sizeToFit changes the scroll ranges, and restored after it.
  const double x = visibleCentre(horizontalScrollBar());
  const double y = visibleCentre(verticalScrollBar());
  magnification_ = magnification;
  canvas_->sizeToFit();
  restoreCentre(horizontalScrollBar(), x);
  restoreCentre(verticalScrollBar(), y);
}

void CanvasScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const QSize visible = maximumViewportSize();
  // Sizes of 1 or less are skipped as too small to fit to. Going through the model's handler leads
  // to applyZoom, which also updates the model's magnification.
  if (fitting_ && visible.width() > 1 && visible.height() > 1 && model_.zoom)
    model_.zoom(EditorModel::ZoomCommand::fit);
}

// Ctrl+wheel is the mouse's pinch: each notch one zoom step, ending fit mode.
void CanvasScrollView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QScrollArea::wheelEvent(event);
    return;
  }
  event->accept();
  const double notches = event->angleDelta().y() / kWheelNotch;
  // A purely horizontal turn with Ctrl held is consumed but leaves the zoom and fit mode alone.
  if (notches == 0) return;
  fitting_ = false;
  // Fractions of a notch work too: a delta of 60 is half a notch and multiplies by the square root
  // of 1.25, about 1.118.
  setMagnification(magnification_ * std::pow(kZoomStep, notches));
  model_.setMagnification(magnification_);
}

bool CanvasScrollView::event(QEvent* event) {
  if (handleGesture(event)) return true;
  return QScrollArea::event(event);
}

// Gestures may arrive at the canvas, the viewport or the area itself, so all three routes lead to
// handleGesture.
bool CanvasScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && handleGesture(event)) return true;
  return QScrollArea::eventFilter(watched, event);
}

bool CanvasScrollView::viewportEvent(QEvent* event) {
  if (handleGesture(event)) return true;
  return QScrollArea::viewportEvent(event);
}

// A touchpad pinch magnifies live; the readout follows when it ends.
bool CanvasScrollView::handleGesture(QEvent* event) {
  if (event->type() != QEvent::NativeGesture) return false;
  auto* gesture = static_cast<QNativeGestureEvent*>(event);
  gesture->accept();
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      pinching_ = true;
      return true;
    case Qt::ZoomNativeGesture:
      pinching_ = true;
      fitting_ = false;
      // Each event carries a relative change, so they compound: two of 0.1 take 1.0 to 1.1 and
      // then to 1.21.
      setMagnification(magnification_ * (1 + gesture->value()));
      return true;
    case Qt::EndNativeGesture:
      // An end without a pinch under way is consumed and reports nothing.
      if (!pinching_) return true;
      pinching_ = false;
      fitting_ = false;
      model_.setMagnification(magnification_);
      return true;
    default:
      return false;
  }
}

}  // namespace orvixel
