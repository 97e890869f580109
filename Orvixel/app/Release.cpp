/*
 * Runs the background services of a launched program: usage uploads, crash reporting and the
 * updater. startReleaseServices starts them in that order and makes an Updater only when
 * updaterConfig yields a configuration. The updater calls back into the one shared UpdateAlerts,
 * which supplies the feed's token and shows the restart alert. Crash events pass through
 * scrubHomePath before they are sent.
 */
#include "Orvixel/app/Release.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/crash/CrashReporter.h"
#include "platform/defaults/Defaults.h"
#include "platform/info/Info.h"
#include "platform/ui/TaskbarPresence.h"
#include "platform/update/Installer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace orvixel {
namespace {

// 21,600 seconds are 6 hours; as 21,600,000 milliseconds the product still fits an int.
constexpr int kUsageIntervalMs = 21'600 * 1000;

// Empty until startReleaseServices fills it; updater() hands out what it holds without passing on
// ownership.
std::unique_ptr<Updater>& updaterSlot() {
  static std::unique_ptr<Updater> instance;
  return instance;
}

// Empty when make rejects its input, and startReleaseServices then creates no updater.
std::optional<UpdaterConfig> updaterConfig() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/Orvixel/Updates");
  auto config = UpdaterConfig::make(
      info().string(InfoKey::updateFeedURL), info().string(InfoKey::updatePublicKey),
      info().string(InfoKey::version),
      installer::installedRoot(QCoreApplication::applicationDirPath()), cache, QString());
  // The API host (which stops the program when missing or invalid) is read only when there is
  // an updater to send it the feed headers.
  if (config) config->authorizedHost = apiURL().host();
  return config;
}

// Works on its own copy and replaces all occurrences: with the home "/home/u", "/home/u/a.png"
// becomes "~/a.png".
QString scrubbed(QString text, const QString& home) {
  return text.replace(home, QStringLiteral("~"));
}

}  // namespace

UpdateAlerts::UpdateAlerts(TokenReader token, QObject* parent)
    : QObject(parent), token_(token ? std::move(token) : TokenReader(&api::TokenStore::read)) {}

// The token is read again for each feed request, so signing in or out takes effect without a
// restart. With no token an empty header list is set, instead of leaving the headers of the
// request before.
void UpdateAlerts::feedRequestWillStart(Updater& updater) {
  // The updater sends these only to the API's host over https, never across a redirect away.
  if (const auto token = token_())
    updater.setHttpHeaders({{"Authorization", "Bearer " + token->toUtf8()}});
  else
    updater.setHttpHeaders({});
}

// The timer's lambda runs after this method has returned, so it holds its own copies of the item
// and the install function; the arguments may be gone by then. With this as its context, it is
// dropped if the object is destroyed first.
bool UpdateAlerts::willInstallUpdateOnQuit(const UpdateItem& item,
                                           std::function<void()> installNow) {
  // The framework gets its answer at once; the alert follows on the next turn of the loop.
  QTimer::singleShot(0, this, [this, item, installNow = std::move(installNow)] {
    activate();
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Information);
    box->setText(QStringLiteral("Orvixel ") + item.displayVersion + QStringLiteral(" is ready"));
    box->setInformativeText(
        QStringLiteral("Restart now to update, or it installs the next time you quit Orvixel."));
    QPushButton* restart = box->addButton(QStringLiteral("Restart Now"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    // Only the restart button installs now; "Later" or closing the box does nothing here.
    connect(box, &QMessageBox::finished, this, [box, restart, installNow] {
      if (box->clickedButton() == restart) installNow();
    });
    // The box deletes itself on close, which resets this QPointer to null.
    readyAlert_ = box;
    // open returns at once, unlike exec, so no nested event loop runs. The box has to be shown
    // before it can be activated.
    box->open();
    TaskbarPresence::instance().activate(box);
  });
  return true;
}

void UpdateAlerts::willShowUpdate(const UpdateItem&, bool userInitiated) {
  if (!userInitiated) activate();
}

// Without an active window there is nothing to raise, but the signal still goes out.
void UpdateAlerts::activate() {
  if (QWidget* window = QApplication::activeWindow()) TaskbarPresence::instance().activate(window);
  emit activated();
}

// Never deleted: the updater keeps a pointer to it and is itself destroyed only when the process
// ends.
UpdateAlerts& updateAlerts() {
  static UpdateAlerts* alerts = new UpdateAlerts();
  return *alerts;
}

Updater* updater() {
  return updaterSlot().get();
}

// An empty home is turned away first, because QString::replace with an empty search text would
// insert "~" around every character.
void scrubHomePath(CrashEvent& event, const QString& home) {
  if (home.isEmpty()) return;
  // A message is made anew from its scrubbed text: its other parts stay behind.
  if (event.message)
    event.message = CrashMessage::fromFormatted(scrubbed(event.message->formatted, home));
  for (auto& exception : event.exceptions) exception.value = scrubbed(exception.value, home);
  for (auto& crumb : event.breadcrumbs)
    if (crumb.message) crumb.message = scrubbed(*crumb.message, home);
}

void scrubHomePath(CrashEvent& event) {
  scrubHomePath(event, QDir::homePath());
}

// Can be switched repeatedly: a second "on" while running changes nothing, and "on" after "off"
// starts the reporter anew. With an empty endpoint it stays off.
void setCrashReporting(bool on) {
  if (!on) {
    CrashReporter::close();
    return;
  }
  if (CrashReporter::isRunning()) return;
  const QString endpoint = info().string(InfoKey::crashEndpoint);
  if (endpoint.isEmpty()) return;
  CrashReporter::start([&endpoint](CrashReporterOptions& options) {
    options.endpoint = QUrl(endpoint);
    options.environment = QStringLiteral("production");
    options.release = info().string(InfoKey::version);
    options.sendDefaultPersonalData = false;
    options.beforeSend = [](CrashEvent& event) { scrubHomePath(event); };
  });
}

// The flag makes later calls do nothing, so the timer and the updater exist once. A
// QCoreApplication must exist, as it owns the timer. The first upload happens here, since the
// timer fires only after a full interval.
void startReleaseServices() {
  static bool started = false;
  if (started) return;
  started = true;
  Usage::flush();
  auto* usageTimer = new QTimer(QCoreApplication::instance());
  usageTimer->setInterval(kUsageIntervalMs);
  QObject::connect(usageTimer, &QTimer::timeout, usageTimer, [] { Usage::flush(); });
  usageTimer->start();
  setCrashReporting(defaults().boolValue(key::crashReports));
  UpdateAlerts& alerts = updateAlerts();
  if (auto config = updaterConfig()) {
    // The slot is filled before start, so code that calls updater() during the start already finds
    // it.
    updaterSlot() = std::make_unique<Updater>(std::move(*config), &alerts, makeStandardUserDriver(),
                                              defaults());
    updaterSlot()->start();
  }
}

}  // namespace orvixel
