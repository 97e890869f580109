#pragma once

#include "Orvixel/core/Subsystems.h"
#include "Orvixel/core/WindowIdentifier.h"

#include <QString>

class QWidget;

namespace orvixel {

class Taskbar;

// The windows of the program and when it shows in the taskbar. Outside its windows it lives in
// the tray; while a window that counts is visible (History, Settings, an editor window while
// `annDockIcon` is on) it shows in the taskbar like a regular application. Windows switch the
// taskbar presence on when they come on screen; it is switched off here, after a window closes.
// Main thread.

inline constexpr const char* kHistoryScene = "history";
inline constexpr const char* kHistoryFallback = "history-fallback";
inline constexpr const char* kSettingsScene = "Settings";
inline constexpr int kHistoryWidth = 860, kHistoryHeight = 600;

// Whether `window` keeps the program in the taskbar; `leftOut` (the closing window) never does.
bool keepsDockIcon(const QWidget* window, const QWidget* leftOut);
// Switches to the accessory presence when no top-level window keeps it; nothing is activated or
// hidden.
void updateDockIconPolicy(const QWidget* leftOut);

// Watches every window close and updates `taskbar` after it; the windows opened here switch it
// and are activated through it. The observer is installed once; a later call replaces the
// taskbar. Until the first call the taskbar presence is left alone.
void installWindowCloseObserver(Taskbar& taskbar);

// Where the windows' contents come from (null factories or results: a placeholder saying so).
void setWindowContents(shell::ViewFactory history, shell::ViewFactory settings);

// Opens a window scene by identifier ("history" or "settings"): one window each, brought forward
// when already open. This is the tray's open-window action.
void openScene(const QString& id);

// Opens the History window: through the tray's saved open-window action when the tray has been on
// screen, else the plain fallback window "history-fallback", which does not count for the
// taskbar.
void openHistoryWindow();
// Activates the program and opens (or brings forward) the Settings window.
void openSettingsWindow();

// Whether any ordinary window of ours is visible (panels and menus do not count).
bool hasVisibleWindow();

}  // namespace orvixel
