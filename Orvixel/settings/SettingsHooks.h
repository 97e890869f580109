#pragma once

#include "OrvixelAPI/Schemas.h"
#include "platform/input/GlobalShortcuts.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;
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
  // Asks for an image file ("Choose a wallpaper"); an empty result means cancelled.
  std::function<QString()> chooseImage;
  // The microphones and cameras a recording can use, in the system's order (the same lists the
  // recording setup offers); asked anew each time the pickers are filled.
  struct Device {
    QString id;
    QString name;
  };
  std::function<QList<Device>()> microphones;
  std::function<QList<Device>()> cameras;
  // Re-places the Quick Access cards after their corner, screen or size changed.
  std::function<void()> settleQuickAccess;
  // The global shortcuts in display order, and the facility that keeps them (none: the
  // process-wide one).
  QList<ShortcutName> shortcutNames;
  GlobalShortcuts* shortcuts = nullptr;
  // Applies the editor-window options (always on top, taskbar presence) to the open editor
  // windows.
  std::function<void()> applyWindowPrefs;
  // Opens a URL in the desktop's handler (a folder in the file manager); the result is ignored.
  std::function<void(const QUrl& url)> openUrl;
  // Starts the library purge by the stored `retentionDays`; returns at once.
  std::function<void()> pruneLibrary;
  // The recognition language tags the text recognizer offers (computed once by the recognizer).
  std::function<QStringList()> recognitionLanguages;
  // The names of the URL commands other programs may send, in order.
  QStringList urlCommandNames;

  // The software updater as the About pane drives it.
  struct UpdaterControls {
    std::function<void()> checkNow;
    std::function<bool()> automaticChecks;
    std::function<void(bool)> setAutomaticChecks;
    std::function<void(bool)> setAutomaticDownloads;
  };
  // The updater while one exists (none in builds without an update feed, and before the release
  // services made it).
  std::function<std::optional<UpdaterControls>()> updater;
  // Starts or closes the crash reporter.
  std::function<void(bool on)> setCrashReporting;
  // Sends the usage counts of completed days in the background.
  std::function<void()> flushUsage;

  // The cloud account as the Cloud pane drives it.
  struct CloudControls {
    // The signed-in flag, its setter, and a watch that calls `changed` after every change of it
    // for as long as `context` lives.
    std::function<bool()> signedIn;
    std::function<void(bool)> setSignedIn;
    std::function<void(QObject* context, std::function<void()> changed)> watchSignedIn;
    // Starts the browser sign-in; the pane waits for the flag, not for this.
    std::function<void()> startSignIn;
    // The account record; none when it could not be had (a refused token also signs out).
    std::function<QCoro::Task<std::optional<api::Components::Schemas::Me>>()> refreshAccount;
    // Ends the session on the service and deletes the stored token; never fails.
    std::function<QCoro::Task<>()> signOut;
    // The cloud's web pages.
    std::function<QUrl()> cloudURL;
  };
  CloudControls cloud;
};

// The real hooks on this desktop: a folder dialog and the desktop's URL handler. The shell adds
// its own start-up row and sound.
SettingsHooks desktopHooks();

}  // namespace orvixel::settings
