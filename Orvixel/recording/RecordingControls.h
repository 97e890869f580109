#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

namespace orvixel {

class FloatingPanel;
class Icon;

// The floating bar beside a running recording: the recorded time behind a blinking dot, and
// pause/resume, restart, discard and stop. It only observes the controller and calls it; the
// owner orders the panel out before dropping the bar. Main thread.
class RecordingControls {
 public:
  static constexpr double kWidth = 236;
  static constexpr double kHeight = 44;

  // `recorded` and `screen` in global points; the bar is shown at once.
  RecordingControls(shell::RecordingController& controller, const QRectF& recorded,
                    const QRectF& screen);
  ~RecordingControls();

  FloatingPanel* panel() const { return panel_.get(); }

  // The bar's frame (global points): centred 12 pt under the recorded rectangle, inside it when
  // that leaves the screen, kept 8 pt from the screen's sides.
  static QRectF frameFor(const QRectF& recorded, const QRectF& screen);
  // "mm:ss" of whole seconds; minutes are not capped.
  static QString timeText(double elapsed);
  // The dot's opacity: blinking in half-second steps of recorded time while recording.
  static double dotOpacity(shell::RecordingController::State state, double elapsed);

 private:
  std::unique_ptr<FloatingPanel> panel_;
};

}  // namespace orvixel
