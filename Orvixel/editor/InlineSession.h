#pragma once

#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/InlineAction.h"
#include "Orvixel/editor/SelfSizingHost.h"
#include "Orvixel/overlay/OverlayInline.h"
#include "platform/core/Tasks.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class EditorModel;
class OverlayView;

// The pixels of a global rectangle (points, y up), or none; may throw, which counts as none.
using InlineCapture = std::function<QCoro::Task<std::optional<QImage>>(QRectF globalRect)>;

// One inline annotation run over a held selection: its model, the canvas laid over the
// selection, the bar beside it, and the completion its caller waits on. The overlay holds it
// while it runs; the bar and the view's reshape callback hold it weakly. Main thread.
class InlineSession final : public OverlayInline,
                            public std::enable_shared_from_this<InlineSession> {
 public:
  // `rect` is the selection in the view's coordinates (points, origin bottom-left, y up).
  InlineSession(std::shared_ptr<EditorModel> model, EditorCanvas* canvas, QRectF rect,
                double scale);
  ~InlineSession() override;

  const std::shared_ptr<EditorModel>& model() const { return model_; }
  EditorCanvas* canvas() const { return canvas_; }
  SelfSizingHost* bar() const { return bar_; }
  void setBar(SelfSizingHost* bar) { bar_ = bar; }
  const QRectF& rect() const { return rect_; }
  const std::optional<QRectF>& pending() const { return pending_; }
  bool isFinished() const { return !continuation_; }

  // Completes once the run has finished, with its answer.
  QCoro::Task<InlineAnswer> finished();
  // Ends the run: a text being typed is committed, canvas and bar leave the view. Later calls
  // do nothing.
  void finish(InlineAnswer action);

  // Lays the canvas over the selection in the view.
  void placeCanvas(OverlayView* view);

  // OverlayInline
  bool keyDown(QKeyEvent* event) override;
  void finish() override { finish(std::nullopt); }

  // The view's reshaping callback: `r` in the view's coordinates; `final` once at the end of a
  // gesture that changed the rectangle. `origin` is the display's global origin.
  void reshaped(const QRectF& r, bool final, OverlayView* view, QPointF origin,
                const std::shared_ptr<const InlineCapture>& capture);

 private:
  // Asks for the pixels of `r` and applies them when `r` is still the newest re-selection.
  QCoro::Task<> recapture(QRectF r, QPointF origin, std::shared_ptr<const InlineCapture> capture,
                          QPointer<OverlayView> view);
  void applyImage(const QImage& image, const QRectF& r, OverlayView* view);

  std::shared_ptr<EditorModel> model_;
  QPointer<EditorCanvas> canvas_;
  QPointer<SelfSizingHost> bar_;
  QRectF rect_;
  double scale_;
  std::optional<QRectF> pending_;
  std::optional<OneShot<InlineAnswer>> continuation_;
};

}  // namespace orvixel
