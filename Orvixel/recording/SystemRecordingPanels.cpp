/*
 * Makes a fresh border owned by the caller, and passes countdown requests straight to
 * Countdown::run; no state is kept.
 */
#include "Orvixel/recording/SystemRecordingPanels.h"

#include "Orvixel/recording/Countdown.h"
#include "Orvixel/recording/RecordingBorder.h"

namespace orvixel {

std::unique_ptr<AreaBorder> SystemRecordingPanels::makeBorder() {
  return std::make_unique<RecordingBorder>();
}

QCoro::Task<bool> SystemRecordingPanels::countdown(QRectF over, int from) {
  return Countdown::run(over, from);
}

}  // namespace orvixel
