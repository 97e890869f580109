#pragma once

#include "Orvixel/editor/InlineAction.h"
#include "Orvixel/editor/InlineSession.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace orvixel {

class EditorModel;
class OverlayView;
class SelectionOverlay;
class SelfSizingHost;

// How an inline annotation run ended: the action and the model holding the document, its base
// image (the selection's pixels, or those of the last applied re-selection) and effect cache.
struct InlineResult {
  InlineAction action;
  std::shared_ptr<EditorModel> model;
};

// Annotates a held-open selection in place: lays a canvas over `globalRect` (points, y up) in
// the view of `displayID`, with the bar beside it, and completes when the user ends the run.
// `capture` gives the pixels of a re-selected area. None when cancelled or when it could not
// start; the overlay is closed by then whenever it was open. Main thread.
QCoro::Task<std::optional<InlineResult>> annotate(SelectionOverlay& overlay, QImage image,
                                                  double scale, quint32 displayID,
                                                  QRectF globalRect, InlineCapture capture);

// Where a bar of `size` goes beside the selection `r` in a view with `bounds` (all y up): 8
// points under it, else above it, else inside its bottom edge; right-aligned with it, 4 points
// from the display's edges.
QPointF inlineBarOrigin(const QRectF& r, const QRectF& bounds, const QSizeF& size);
// Places the bar's host at that origin in the view, after resizing it to its content when
// `resize` is set.
void placeInlineBar(SelfSizingHost* host, OverlayView* view, const QRectF& r, bool resize);

}  // namespace orvixel
