#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/editor-window/EditorNeighbours.h"

#include <functional>

namespace orvixel {

class CaptureController;

// What an editor window has of the capture controller: its area capture, its uploads and its
// Quick Access cards, reached through `controller` at the moment of use (none while it answers
// null). The taskbar hooks stay empty; the shell adds them.
EditorNeighbours captureControllerNeighbours(std::function<CaptureController*()> controller);

// The editor windows as the capture commands, the Quick Access cards and the History window open
// them. Making it hands `neighbours` to every editor window.
class EditorWindows final : public CaptureEditor {
 public:
  explicit EditorWindows(EditorNeighbours neighbours);

  bool isAvailable() const override { return true; }
  void openEditor(const CaptureRecord& record, const Library& library) override;
};

}  // namespace orvixel
