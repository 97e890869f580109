#pragma once

#include "Orvixel/core/RecordingPanels.h"

namespace orvixel {

// The recording border and the countdown of this subsystem, for the capture commands.
class SystemRecordingPanels : public RecordingPanels {
 public:
  std::unique_ptr<AreaBorder> makeBorder() override;
  QCoro::Task<bool> countdown(QRectF over, int from) override;
};

}  // namespace orvixel
