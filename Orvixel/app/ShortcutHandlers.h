#pragma once

#include "Orvixel/core/Subsystems.h"

#include <functional>

namespace orvixel {

class GlobalShortcuts;

// What the shortcut handlers act on.
struct ShortcutTargets {
  shell::CaptureController& capture;
  shell::RecordingController& recording;
  shell::DesktopCover& cover;
  std::function<void()> openHistoryWindow;
};

// Installs the key-up handlers of all 25 shortcut names with the facility. Called once at
// start-up on the main thread; the handlers stay for the life of the process.
void registerShortcutHandlers(GlobalShortcuts& facility, ShortcutTargets targets);

}  // namespace orvixel
