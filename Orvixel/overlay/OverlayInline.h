#pragma once

class QKeyEvent;

namespace orvixel {

// An inline annotation running in the panels of a held-open selection. The overlay holds it
// while it runs, offers it every key press before normal dispatch, and ends it when the
// displays change.
class OverlayInline {
 public:
  virtual ~OverlayInline() = default;
  // True when the key press was handled and must go no further.
  virtual bool keyDown(QKeyEvent* event) = 0;
  // Ends the run without an action (as cancelled).
  virtual void finish() = 0;
};

}  // namespace orvixel
