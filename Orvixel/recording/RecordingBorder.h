#pragma once

#include "Orvixel/core/RecordingPanels.h"
#include "platform/ui/FloatingPanel.h"

#include <QList>
#include <QPointer>
#include <QRectF>

#include <optional>

namespace orvixel {

// Marks the rectangle being captured: a dashed red frame just outside it (from 3 to 1 points
// outside, so it never shows in the captured pixels) and, with `recordDim` on, a dark veil over
// the rest of the first display the rectangle touches. Nothing here takes the mouse, so clicks
// and scrolling reach the content beneath. Main thread only; pair every show with a hide.
//
// The frame is four thin panels, one per side, each drawing its part of the one outline: the
// area inside stays free of our windows with or without a compositing manager (a single
// translucent panel would cover the area with opaque pixels without one).
class RecordingBorder : public AreaBorder {
 public:
  RecordingBorder();
  ~RecordingBorder() override;
  RecordingBorder(const RecordingBorder&) = delete;
  RecordingBorder& operator=(const RecordingBorder&) = delete;

  // `rect` in global points.
  void show(const QRectF& rect) override;
  void hide() override;

  // The frame's panels (top, bottom, left, right) while shown.
  QList<FloatingPanel*> framePanels() const;
  FloatingPanel* veilPanel() const { return veil_; }

  // The veil's screen frame and its hole, both in global points: the first screen in list order
  // whose frame meets `rect`; absent when none does.
  struct Veil {
    QRectF screen;
    QRectF hole;
  };
  static std::optional<Veil> veilFor(const QRectF& rect);

  // How far outside the rectangle the frame panel reaches.
  static constexpr double kOutset = 3;

 private:
  QList<QPointer<FloatingPanel>> frame_;
  QPointer<FloatingPanel> veil_;
};

}  // namespace orvixel
