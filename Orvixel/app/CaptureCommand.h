#pragma once

#include "Orvixel/core/Subsystems.h"

namespace orvixel {

// The screenshot commands that the shortcuts, the menu and the URL scheme start alike through
// the permission gate. The previous-area capture counts and gates itself and is not one of them.
enum class CaptureCommand { area, window, fullscreen, text, textOneLine, selfTimer, scrolling };

// Counts the command's usage event first (also when the gate then opens the permission window),
// then hands the command to the permission gate; `action` is what follows an area capture.
// Returns at once. Main thread.
void startCaptureCommand(shell::CaptureController& capture, CaptureCommand command,
                         CaptureAction action = CaptureAction::standard);

}  // namespace orvixel
