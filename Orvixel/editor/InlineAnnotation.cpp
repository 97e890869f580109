/*
 * Builds and wires up an inline annotation run inside an open overlay, then waits for its end.
 * annotate does the setup as a plain function: model, canvas, session and bar come first, then the
 * reshape handler, and finally the overlay takes the session and the canvas the focus. Only
 * waitForEnd suspends; it detaches the session, closes the overlay and returns the model with the
 * user's action. Widgets and callbacks refer to each other weakly, since the model can outlive the
 * canvas.
 */
#include "Orvixel/editor/InlineAnnotation.h"

#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/InlineBar.h"
#include "Orvixel/editor/SelfSizingHost.h"
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"

#include <algorithm>

namespace orvixel {
namespace {

// Gives annotate, which is no coroutine itself, a finished empty task for its early returns.
QCoro::Task<std::optional<InlineResult>> nothing() {
  co_return std::nullopt;
}

// Keeps the model alive as long as a widget that refers to it, which may outlive the run when
// it is deleted later from the event loop.
void keepAliveWith(QObject* widget, const std::shared_ptr<EditorModel>& model) {
  // The signal comes from the QObject destructor, after the widget's own destructor has run, so
  // the model is still there for that. The captured pointer goes away with the connection.
  QObject::connect(widget, &QObject::destroyed, [model] {});
}

EditorDocument startingDocument(const QImage& image, double scale) {
  EditorDocument doc;
  doc.version = 1;
  doc.baseImageFile.clear();
  doc.pixelSize = QSizeF(image.width(), image.height());
  doc.scale = scale;
  return doc;
}

// Takes its arguments by value because they must last across the wait, when annotate has long
// returned.
QCoro::Task<std::optional<InlineResult>> waitForEnd(std::shared_ptr<InlineSession> session,
                                                    QPointer<SelectionOverlay> overlay) {
  const InlineAnswer answer = co_await session->finished();
  // The overlay may have been destroyed during the wait, and its session may have been replaced;
  // only this run's session is removed.
  if (overlay) {
    if (overlay->inlineSession() == session) overlay->setInline(nullptr);
    overlay->close();
  }
  if (!answer) co_return std::nullopt;
  co_return InlineResult{*answer, session->model()};
}

}  // namespace

// With bounds of 1000 by 800, a bar of 350 by 40 and a selection from (300, 200) to (700, 500),
// the origin is (350, 152). If the selection spans y from 20 to 320, the first try gives -28 and
// the bar goes above, at 328. A selection filling the bounds leaves neither place, so the bar sits
// inside at y 8.
QPointF inlineBarOrigin(const QRectF& r, const QRectF& bounds, const QSizeF& size) {
  const double w = size.width();
  const double h = size.height();
  // y up: r.top() is the selection's lowest edge (minY), r.bottom() its highest (maxY).
  double y = r.top() - 8 - h;
  if (y < bounds.top() + 4) y = r.bottom() + 8;
  if (y + h > bounds.bottom() - 4) y = std::max(r.top() + 8, bounds.top() + 4);
  double x = std::max(r.right() - w, bounds.left() + 4);
  // The right limit is applied last, so it wins over the left one when the bar is too wide for
  // both.
  x = std::min(x, bounds.right() - w - 4);
  return {x, y};
}

void placeInlineBar(SelfSizingHost* host, OverlayView* view, const QRectF& r, bool resize) {
  if (!host || !view) return;
  // Resizing comes first because the origin depends on the host's size.
  if (resize) host->fitToContent();
  const QRectF bounds(0, 0, view->width(), view->height());
  const QPointF origin = inlineBarOrigin(r, bounds, host->size());
  // The whole rectangle is converted, not just its origin: with y up the origin is the lower
  // corner, while move needs the upper one.
  host->move(view->toWidget(QRectF(origin, host->size())).topLeft().toPoint());
}

QCoro::Task<std::optional<InlineResult>> annotate(SelectionOverlay& overlay, QImage image,
                                                  double scale, quint32 displayID,
                                                  QRectF globalRect, InlineCapture capture) {
  // An overlay that is already closed needs no further closing, unlike the failure below.
  if (!overlay.isOpen()) return nothing();
  const std::optional<SelectionOverlay::Panel> pair = overlay.panel(displayID);
  std::optional<OverlayDisplay> display;
  for (const OverlayDisplay& d : overlay.host().displays())
    if (d.id == displayID) display = d;
  if (!pair || !pair->view || !display) {
    overlay.close();
    return nothing();
  }
  OverlayView* view = pair->view;
  // Makes the rectangle relative to the display: x 2000 on a display starting at 1920 becomes 80.
  const QRectF rect = globalRect.translated(-display->frame.topLeft());

  auto model = std::make_shared<EditorModel>(startingDocument(image, scale), image, QString());
  auto* canvas = new EditorCanvas(*model, nullptr, view);
  keepAliveWith(canvas, model);
  // Over the selection the pointer is a crosshair, whatever the view showed around it.
  canvas->setCursor(Qt::CrossCursor);
  // The result carries the model out of the run, so its callbacks must cope with a canvas that is
  // gone.
  QPointer<EditorCanvas> weakCanvas(canvas);
  model->onChange = [weakCanvas] {
    if (weakCanvas) weakCanvas->sizeToFit();
  };
  model->onEndTextEditing = [weakCanvas] {
    if (weakCanvas) weakCanvas->endTextEditing();
  };
  auto session = std::make_shared<InlineSession>(model, canvas, rect, scale);
  // Keys the session declines go to the canvas, also once a text field closed.
  QObject::connect(model.get(), &EditorModel::isEditingTextChanged, canvas,
                   [weakCanvas](bool editing) {
                     if (!editing && weakCanvas) weakCanvas->setFocus(Qt::OtherFocusReason);
                   });

  // The bar and the handlers hold the session weakly, so they do not prolong its life and do
  // nothing after it ends.
  std::weak_ptr<InlineSession> weak = session;
  auto* bar = new InlineBar(*model, [weak](InlineAnswer action) {
    if (auto s = weak.lock()) s->finish(action);
  });
  auto* host = new SelfSizingHost(bar, view);
  keepAliveWith(host, model);
  QPointer<OverlayView> weakView(view);
  host->place = [weakView, weak](SelfSizingHost* h) {
    const auto s = weak.lock();
    if (!s || !weakView) return;
    placeInlineBar(h, weakView, s->rect(), true);
  };
  host->place(host);
  session->setBar(host);
  session->placeCanvas(view);
  canvas->show();
  host->show();
  host->raise();

  view->setInlineRect(rect);
  view->redraw();
  const QPointF origin = display->frame.topLeft();
  // Shared ownership lets the handler pass the capture to each reshape without copying it.
  auto shared = std::make_shared<const InlineCapture>(std::move(capture));
  view->setOnReshape([weak, weakView, origin, shared](const QRectF& r, bool final) {
    const auto s = weak.lock();
    if (!s || !weakView) return;
    s->reshaped(r, final, weakView, origin, shared);
  });
  overlay.setInline(session);
  overlay.makeKey(view);
  canvas->setFocus(Qt::OtherFocusReason);
  return waitForEnd(session, QPointer<SelectionOverlay>(&overlay));
}

}  // namespace orvixel
