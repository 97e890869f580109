#pragma once

#include "Orvixel/overlay/OverlayHost.h"
#include "Orvixel/recording/RecordingSetupModel.h"
#include "platform/geometry/ScreenInfo.h"

#include <QCoroTask>
#include <QRectF>

#include <memory>
#include <optional>

namespace orvixel {

class CameraBubble;
class SetupPanel;

// The answer of the recording setup: the rectangle to record (global points, y up), whether it
// becomes a GIF, and the camera bubble the setup showed, still on screen, which the caller keeps
// for the recording.
struct RecordingChoice {
  QRectF globalRect;
  bool gif = false;
  std::shared_ptr<CameraBubble> camera;
};

// The full-screen setup before a recording: the area on one display with its options panel,
// answered by "record a video", "record a GIF" or a cancel.
class RecordingSetup {
 public:
  using Choice = RecordingChoice;

  // Shows the setup on `display` over `globalRect` (global points; clipped to the display, or the
  // display's centred half when it no longer overlaps it) and completes with the user's answer,
  // none on a cancel. The desktop (`host`) must outlive the run. Main thread.
  static QCoro::Task<std::optional<Choice>> run(OverlayHost& host, OverlayDisplay display,
                                                QRectF globalRect,
                                                RecordingSetupModel::Hooks hooks = {});

  // The same on the display `display` as the desktop lists it now; none when it is gone.
  static QCoro::Task<std::optional<Choice>> runOnDisplay(OverlayHost& host, DisplayID display,
                                                         QRectF globalRect,
                                                         RecordingSetupModel::Hooks hooks = {});

  // The panel of the run that is open, else null (tests).
  static SetupPanel* panel();

 private:
  struct Run;
  static QCoro::Task<std::optional<Choice>> runTask(std::shared_ptr<Run> run);
};

}  // namespace orvixel
