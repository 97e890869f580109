#pragma once

#include "Orvixel/capture/CaptureDevices.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

namespace orvixel {

class HUDModel;
class RecordingPanels;
class SyntheticPointer;

// One interactive scrolling capture: the area framed on screen, a control panel (the HUD) and a
// live preview, the capture loop that hands every frame to a Stitcher, and auto-scroll, which
// turns the wheel under the pointer until the content ends or the user moves the pointer.
class ScrollingCapture {
 public:
  using ShowToast =
      std::function<void(const QString& title, const QString& detail, double seconds)>;

  ScrollingCapture(CaptureDevices& devices, RecordingPanels& panels, SyntheticPointer& pointer,
                   ShowToast toast);

  // The stitched image in the display's pixels, or absent when the user cancelled or stopped
  // before any frame. Throws the grab's errors, and an Error when the stitched image cannot be
  // allocated. `area` in global points; `localRect` the same area from the display's top-left.
  QCoro::Task<std::optional<QImage>> run(CaptureScreen screen, QRectF area, QRectF localRect);

  // The model of the run in progress, else null (tests drive the buttons through it).
  static HUDModel* current();
  // Starts auto-scroll: the pointer to the area's centre, then wheel steps.
  void startAutoScroll(HUDModel& model);

  // Panel placement in global points, from the panel's size, the area and the screen's
  // visible frame.
  static QRectF hudFrame(QSizeF size, const QRectF& area, const QRectF& visible);
  static QRectF previewFrame(const QRectF& area, const QRectF& visible);

 private:
  void postScroll(double distance);

  CaptureDevices& devices_;
  RecordingPanels& panels_;
  SyntheticPointer& pointer_;
  ShowToast toast_;
};

}  // namespace orvixel
