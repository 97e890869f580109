/*
 * Runs the launch sequence and connects the tray, its menu and label, the windows and the shared
 * services. Defaults are registered first, then the tray is made, and only then are the window
 * contents set and the services started. Startup URLs come last, and later ones arrive through the
 * same `openURLs` by way of the instance's signals. Showing or hiding the tray follows a
 * preference for as long as the program runs.
 */
#include "Orvixel/app/OrvixelApp.h"

#include "Orvixel/app/MenuBarLabel.h"
#include "Orvixel/app/MenuContent.h"
#include "Orvixel/app/Release.h"
#include "Orvixel/app/Services.h"
#include "Orvixel/app/UrlCommands.h"
#include "Orvixel/app/Windows.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Toast.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/GlobalShortcuts.h"
#include "platform/log/Loggers.h"
#include "platform/session/AppInstance.h"
#include "platform/ui/TrayItem.h"
#include "platform/ui/WindowPresenter.h"

#include <QApplication>
#include <QMenu>

namespace orvixel {
namespace {

const Logger& appLog() {
  static const Logger log(kLogSubsystem, "app");
  return log;
}

// Given to the URL handler as a function and not as a finished value, so the services are looked
// up when the handler calls it.
UrlCommandTargets servicesTargets() {
  Services& services = Services::shared();
  return UrlCommandTargets{services.capture(), services.recording(), [] { openSettingsWindow(); }};
}

}  // namespace

OrvixelApp::OrvixelApp(AppInstance& instance, Taskbar& taskbar, QObject* parent)
    : QObject(parent), instance_(instance), taskbar_(taskbar) {
  connect(&instance_, &AppInstance::openRequested, this, &OrvixelApp::openURLs);
  connect(&instance_, &AppInstance::activateRequested, this, &OrvixelApp::reopen);
  // A newer instance started with --replace took over.
  connect(&instance_, &AppInstance::replaced, qApp, &QCoreApplication::quit);
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
OrvixelApp::~OrvixelApp() = default;

void OrvixelApp::launch(const QStringList& startupUrls) {
  willFinishLaunching();
  didFinishLaunching();
  if (!startupUrls.isEmpty()) openURLs(startupUrls);
}

void OrvixelApp::willFinishLaunching() {
  installWindowCloseObserver(taskbar_);
}

void OrvixelApp::didFinishLaunching() {
  // Must precede the tray, whose setup already reads `showMenuBarIcon`.
  registerDefaults();
  makeTrayScene();
  // A test host runs the program without its services.
  if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
    stoppedEarly_ = true;
    return;
  }
  startReleaseServices();
  Services& services = Services::shared();
  // The views and the history opener are installed before `startServices`, so they are in place
  // for whatever it sets off.
  setWindowContents(services.historyView(), services.settingsView());
  services.setOpenHistoryWindow([] { openHistoryWindow(); });
  services.startServices();
}

void OrvixelApp::makeTrayScene() {
  tray_ = std::make_unique<TrayItem>();
  Services& services = Services::shared();
  MenuContent::Actions actions;
  actions.openHistory = [] { openScene(kHistoryScene); };
  actions.openSettings = [] { openSettingsWindow(); };
  actions.checkForUpdates = [] {
    // The updater is looked up at each click, and a null one makes the click do nothing.
    if (Updater* u = updater()) u->checkForUpdates();
  };
  actions.updaterExists = [] { return updater() != nullptr; };
  actions.quit = [] { QCoreApplication::quit(); };
  actions.showToast = [](const QString& title) { Toast::show(title); };
  menu_ = std::make_unique<MenuContent>(services.capture(), services.recording(), globalShortcuts(),
                                        std::move(actions));
  // The builder keeps a plain pointer, so `menu_` must not be replaced while the tray can still
  // build its menu.
  tray_->setMenuBuilder([menu = menu_.get()](QMenu& m) { menu->build(m); });
  connect(&defaults(), &Defaults::changed, this, [this](const QString& changed) {
    if (changed == QLatin1String(key::showMenuBarIcon)) updateTrayVisibility();
  });
  // The signal reports later changes only, so the stored value is applied once by hand.
  updateTrayVisibility();
}

void OrvixelApp::updateTrayVisibility() {
  const bool show = defaults().boolValue(key::showMenuBarIcon);
  if (!show) {
    tray_->setVisible(false);
    return;
  }
  // Asking for the host is a round trip to the desktop; once is enough.
  const bool hostAvailable = TrayItem::hostAvailable();
  // Made at the first showing and kept when the tray is hidden, so later toggles reuse it. Its
  // constructor sets the icon and tooltip, which is why it comes before the tray turns visible.
  if (!label_) makeTrayLabel(hostAvailable);
  tray_->setVisible(true);
  if (!hostAvailable)
    appLog().notice(QStringLiteral(
        "no tray on this desktop: Orvixel stays reachable by its shortcuts and orvixel:// URLs"));
}

void OrvixelApp::makeTrayLabel(bool hostAvailable) {
  label_ = std::make_unique<MenuBarLabel>(Services::shared().recording(), *tray_,
                                          [](const QString& id) { openScene(id); });
  // The label hands over its way of opening scenes only once it is on screen; without a tray host
  // it never is, and the History shortcut opens the plain fallback window instead.
  if (!hostAvailable) setSavedOpenWindowAction({});
}

void OrvixelApp::reopen() {
  if (!hasVisibleWindow()) openSettingsWindow();
}

void OrvixelApp::openURLs(const QStringList& urls) {
  // The qualifier is needed: inside the class, the plain name would find this member and hide the
  // free function.
  orvixel::openURLs(urls, servicesTargets);
}

}  // namespace orvixel
