#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QKeySequence>

#include <functional>
#include <optional>

class QMenu;

namespace orvixel {

class GlobalShortcuts;
class ShortcutName;

// The tray item's menu, built afresh each time it is about to show: the recording group while a
// recording is active, the seven capture commands with their shortcut texts, the recent uploads,
// "Record Screen" while idle or choosing, the window commands, the update check when an updater
// exists, and Quit. Main thread.
class MenuContent {
 public:
  struct Actions {
    std::function<void()> openHistory;      // activates the program, opens "history"
    std::function<void()> openSettings;     // activates the program, opens the settings
    std::function<void()> checkForUpdates;  // a user-initiated check
    // Whether the updater exists (read each time the menu is built); without it the item shows
    // while `checkForUpdates` is set.
    std::function<bool()> updaterExists;
    std::function<void()> quit;
    std::function<void(const QString& title)> showToast;
  };

  MenuContent(shell::CaptureController& capture, shell::RecordingController& recording,
              GlobalShortcuts& shortcuts, Actions actions);

  // Empties `menu` and fills it for the current state. The items call back into this object,
  // which must outlive the menu.
  void build(QMenu& menu) const;

  // Puts the link of a recent upload on the clipboard in its copied form and says so.
  void copyShareLink(const QString& shareUrl) const;

 private:
  void addRecordingGroup(QMenu& menu) const;
  void addCaptureCommands(QMenu& menu) const;
  void addRecentUploads(QMenu& menu) const;
  std::optional<QKeySequence> keysOf(const ShortcutName& name) const;

  shell::CaptureController& capture_;
  shell::RecordingController& recording_;
  GlobalShortcuts& shortcuts_;
  Actions actions_;
};

}  // namespace orvixel
