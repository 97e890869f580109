#pragma once

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/core/Subsystems.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>

namespace orvixel {

class CaptureDelivery;
class CapturePrompts;
class RecordingPanels;
class TextCapture;

// The commands that select an area and do something other than an immediate capture: text
// capture, the self-timer, the scrolling capture, and the picks other subsystems ask for.
// Main thread.
class AreaCommands {
 public:
  // What pickArea answers: the screen of the pick and the rectangle in global points, or no
  // screen and the zero rectangle.
  struct PickedArea {
    std::optional<CaptureScreen> screen;
    QRectF rect;
  };

  // Without `panels` the self-timer and the scrolling capture report that they are unavailable.
  AreaCommands(CaptureDevices& devices, RecordingPanels* panels, CapturePrompts& prompts,
               CaptureDelivery& delivery, TextCapture& text);

  QCoro::Task<> captureText(bool oneLine, StartInstant start);
  QCoro::Task<> selfTimer(StartInstant start);
  QCoro::Task<> captureScrolling(StartInstant start);
  // Never throws; `pick.verb` is the hint's verb ("capture", "record").
  QCoro::Task<PickedArea> pickArea(SelectionRecordingPick pick);
  // None when cancelled or when the grab fails.
  QCoro::Task<std::optional<std::pair<QImage, double>>> captureAreaImage();

 private:
  QCoro::Task<PickedArea> pickAreaTask(std::shared_ptr<const SelectionRecordingPick> pick);

  CaptureDevices& devices_;
  RecordingPanels* panels_;
  CapturePrompts& prompts_;
  CaptureDelivery& delivery_;
  TextCapture& text_;
};

}  // namespace orvixel
