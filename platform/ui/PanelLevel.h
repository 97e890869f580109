#pragma once

namespace orvixel {

// Stacking levels of our panels, lowest first. Panels of a higher level always lie above panels of
// a lower one; within a level the one ordered front last lies on top. The values keep the gaps of
// the levels they stand for so new levels can be put between them.
enum class PanelLevel : int {
  DesktopCover = -1,    // just above the desktop, below every ordinary window
  Normal = 0,           // among ordinary windows
  Floating = 3,         // above ordinary windows (Quick Access cards, veils)
  Status = 25,          // toasts, recording frame, heads-up panels
  Overlay = 1000,       // full-screen selection overlay, countdown
  AboveOverlay = 1001,  // what must lie above the overlay (camera bubble, key display)
};

}  // namespace orvixel
