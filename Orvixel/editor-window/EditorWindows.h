#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/editor-window/EditorNeighbours.h"

namespace orvixel {

// The editor windows as the capture commands, the Quick Access cards and the History window open
// them. Making it hands `neighbours` to every editor window.
class EditorWindows final : public CaptureEditor {
 public:
  explicit EditorWindows(EditorNeighbours neighbours);

  bool isAvailable() const override { return true; }
  void openEditor(const CaptureRecord& record, const Library& library) override;
};

}  // namespace orvixel
