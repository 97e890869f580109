#pragma once

#include "platform/crash/CrashEvent.h"
#include "platform/update/Updater.h"

#include <QObject>
#include <QPointer>

#include <QMessageBox>

#include <functional>
#include <optional>

namespace orvixel {

// The application's side of the updater: it puts the cloud token on feed requests and shows the
// "is ready" alert for updates that install on quit. Main thread.
class UpdateAlerts : public QObject, public UpdaterDelegate {
  Q_OBJECT

 public:
  using TokenReader = std::function<std::optional<QString>()>;
  // `token` reads the stored bearer token; by default the cloud's token store.
  explicit UpdateAlerts(TokenReader token = {}, QObject* parent = nullptr);

  void feedRequestWillStart(Updater& updater) override;
  bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
  bool supportsGentleScheduledUpdateReminders() override { return true; }
  bool shouldHandleScheduledUpdate(const UpdateItem&, bool) override { return true; }
  void willShowUpdate(const UpdateItem& item, bool userInitiated) override;

  // The "is ready" alert while it is shown (tests press its buttons).
  QMessageBox* readyAlert() const { return readyAlert_; }

 signals:
  // The program is brought to the front (before an alert or the updater's window shows).
  void activated();

 private:
  void activate();

  TokenReader token_;
  QPointer<QMessageBox> readyAlert_;
};

// Starts the release services at the end of launch, once: the usage upload now and every 6 hours,
// crash reporting by `crashReports`, and the updater when one can work. Main thread.
void startReleaseServices();

// Starts (when an endpoint is configured) or closes the crash reporter. Main thread.
void setCrashReporting(bool on);

// Replaces every literal occurrence of the home folder's path with "~" in the event's message,
// exception values and breadcrumb messages; nothing else of the event is touched.
void scrubHomePath(CrashEvent& event);
void scrubHomePath(CrashEvent& event, const QString& home);

// The updater, or null: before startReleaseServices, or when no feed and key are configured or
// the installed folder cannot be replaced by the user.
Updater* updater();
UpdateAlerts& updateAlerts();

}  // namespace orvixel
