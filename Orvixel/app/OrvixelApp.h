#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace orvixel {

class MenuBarLabel;
class MenuContent;
class AppInstance;
class Taskbar;
class TrayItem;

// The application: its three scenes (the tray item while `showMenuBarIcon` is on, the History
// window and the Settings window), the launch sequence, and the requests that reach the running
// instance (URLs, reopen). Closing the last window never quits; only the menu's Quit does, and
// nothing is asked or flushed then. Main thread.
class OrvixelApp : public QObject {
  Q_OBJECT

 public:
  // `instance` is the claimed single-instance name (or a lone one without a session bus);
  // `taskbar` is the program's presence there, which its windows switch.
  OrvixelApp(AppInstance& instance, Taskbar& taskbar, QObject* parent = nullptr);
  ~OrvixelApp() override;

  // Runs the launch sequence, then hands over the URLs the program was started with.
  void launch(const QStringList& startupUrls);

  // A later start without URLs, or the desktop activating us: with no visible window the
  // Settings window opens.
  void reopen();
  // URLs from the command line or from a later start, in the order given.
  void openURLs(const QStringList& urls);

  TrayItem* tray() const { return tray_.get(); }

  // Whether the launch stopped after registering the defaults (a test host asked for it).
  bool stoppedEarly() const { return stoppedEarly_; }

 private:
  void willFinishLaunching();
  void didFinishLaunching();
  void makeTrayScene();
  void makeTrayLabel(bool hostAvailable);
  void updateTrayVisibility();

  AppInstance& instance_;
  Taskbar& taskbar_;
  std::unique_ptr<TrayItem> tray_;
  std::unique_ptr<MenuContent> menu_;
  std::unique_ptr<MenuBarLabel> label_;
  bool stoppedEarly_ = false;
};

}  // namespace orvixel
