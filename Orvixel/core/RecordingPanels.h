#pragma once

#include <QCoroTask>
#include <QRectF>

#include <memory>

namespace orvixel {

// The frame drawn around an area while it is captured or recorded.
class AreaBorder {
 public:
  virtual ~AreaBorder() = default;
  // `globalRect` in global points; the frame lies outside it. Pair every show with a hide.
  virtual void show(const QRectF& globalRect) = 0;
  virtual void hide() = 0;
};

// The on-screen marks of the recording subsystem that the capture commands use too: the area
// border (the scrolling capture) and the countdown (the self-timer). Main thread.
class RecordingPanels {
 public:
  virtual ~RecordingPanels() = default;
  virtual std::unique_ptr<AreaBorder> makeBorder() = 0;
  // Counts down from `from` over `over` (global points); false when the user cancelled.
  virtual QCoro::Task<bool> countdown(QRectF over, int from) = 0;
};

}  // namespace orvixel
