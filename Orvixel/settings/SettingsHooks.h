#pragma once

#include "platform/input/GlobalShortcuts.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace orvixel::settings {

// What the panes call outside the settings: the shell supplies the real ones, tests fakes. An
// empty hook does nothing (an empty folder chooser chooses nothing).
struct SettingsHooks {
  // The start-at-login row, made by the shell.
  std::function<QWidget*()> startupRow;
  // Plays the named shutter sound once, even while capture sounds are off.
  std::function<void(const QString& name)> playShutterSound;
  // Asks for a folder, starting in `start`; an empty result means cancelled.
  std::function<QString(const QString& start)> chooseFolder;
  // Re-places the Quick Access cards after their corner, screen or size changed.
  std::function<void()> settleQuickAccess;
  // The global shortcuts in display order, and the facility that keeps them (none: the
  // process-wide one).
  QList<ShortcutName> shortcutNames;
  GlobalShortcuts* shortcuts = nullptr;
  // Opens a URL in the desktop's handler (a folder in the file manager); the result is ignored.
  std::function<void(const QUrl& url)> openUrl;
};

// The real hooks on this desktop: a folder dialog and the desktop's URL handler. The shell adds
// its own start-up row and sound.
SettingsHooks desktopHooks();

}  // namespace orvixel::settings
