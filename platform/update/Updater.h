#pragma once

#include "platform/update/UpdateFeed.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel::http {
class HttpSession;
}

namespace orvixel {

class Defaults;
class Updater;

// Where updates come from and go to.
struct UpdaterConfig {
  QUrl feedUrl;
  QByteArray publicKey;  // Ed25519, 32 bytes
  QVersionNumber currentVersion;
  QString installRoot;             // the application folder that an update replaces
  QString cacheDir;                // where downloads wait for installation
  QString authorizedHost;          // the only host that may receive the feed headers (over https)
  bool allowLoopbackHttp = false;  // tests only: plain http to 127.0.0.1 / localhost

  // The configuration when updates can work: an https feed (or loopback http when allowed), a
  // valid public key, and an installed folder the user may replace. None otherwise: then the
  // program has no updater.
  static std::optional<UpdaterConfig> make(const QString& feed, const QString& publicKeyBase64,
                                           const QString& version, const QString& installRoot,
                                           const QString& cacheDir, const QString& authorizedHost,
                                           bool allowLoopbackHttp = false);

  // Whether a request to `url` may go out (https, or loopback http when allowed).
  bool isAllowedUrl(const QUrl& url) const;
  // Whether the feed headers (they may carry a credential) may go with a request to `url`.
  bool mayCarryHeaders(const QUrl& url) const;
};

// The application's side of the updater; every callback runs on the main thread.
class UpdaterDelegate {
 public:
  virtual ~UpdaterDelegate() = default;
  // Before each feed request; the place to set the feed headers.
  virtual void feedRequestWillStart(Updater& updater) {}
  // A downloaded and verified update will install when the program quits. Answer true to show
  // the notice yourself; `installNow` installs at once and restarts the program.
  virtual bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) {
    return false;
  }
  // Whether scheduled updates may be shown without taking the focus.
  virtual bool supportsGentleScheduledUpdateReminders() { return false; }
  // Whether the updater's own window shows an update that a scheduled check found.
  virtual bool shouldHandleScheduledUpdate(const UpdateItem& item, bool immediateFocus) {
    return true;
  }
  // Right before the updater's window shows an update.
  virtual void willShowUpdate(const UpdateItem& item, bool userInitiated) {}
};

// The updater's own windows.
class UpdateUserDriver {
 public:
  enum class Choice { install, later, skip };
  virtual ~UpdateUserDriver() = default;
  virtual void showUpdateFound(const UpdateItem& item, const QVersionNumber& current, bool gentle,
                               std::function<void(Choice)> reply) = 0;
  virtual void showUpToDate(const QVersionNumber& current) = 0;
  virtual void showError(const QString& message) = 0;
  virtual void showReadyToInstall(const UpdateItem& item, std::function<void(bool now)> reply) = 0;
};

// Message boxes, never blocking the event loop.
std::unique_ptr<UpdateUserDriver> makeStandardUserDriver();

// Checks the feed (on a schedule while automatic checks are on, and when the user asks),
// downloads the newest version into the cache, verifies its Ed25519 signature against the key
// of the build, and installs it when the program quits or at once on request. Nothing is
// installed or run unless its signature verifies. Main thread.
class Updater : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* automaticChecksKey = "update.automaticChecks";
  static constexpr const char* automaticDownloadsKey = "update.automaticDownloads";
  static constexpr const char* skippedVersionKey = "update.skippedVersion";
  static constexpr const char* lastCheckKey = "update.lastCheck";
  static constexpr int checkIntervalSeconds = 24 * 60 * 60;

  Updater(UpdaterConfig config, UpdaterDelegate* delegate, std::unique_ptr<UpdateUserDriver> driver,
          Defaults& store, QObject* parent = nullptr);
  ~Updater() override;

  // Starts the schedule and installing on quit.
  void start();

  // A check started by the user: its outcome is always shown.
  void checkForUpdates();
  // One check; `userInitiated` decides what is shown. Returns when the check (and, for a
  // scheduled check with automatic downloads, the download) ended.
  QCoro::Task<> check(bool userInitiated);

  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool on);
  bool automaticallyDownloadsUpdates() const;
  void setAutomaticallyDownloadsUpdates(bool on);

  // Headers sent with every feed request, to the authorized host only.
  void setHttpHeaders(const QMap<QByteArray, QByteArray>& headers) { headers_ = headers; }
  const QMap<QByteArray, QByteArray>& httpHeaders() const { return headers_; }

  // Downloads the item into the cache and verifies it; on success it becomes the pending update.
  QCoro::Task<bool> download(const UpdateItem& item);
  // The verified update waiting to be installed.
  const std::optional<UpdateItem>& pendingUpdate() const { return pending_; }
  // Installs the pending update after checking its signature once more; false when there is
  // none or it failed (the installed folder is then unchanged).
  bool installPending();
  // Installs the pending update, starts the new program and quits.
  void installNowAndRelaunch();

  const UpdaterConfig& config() const { return config_; }
  const QString& lastError() const { return lastError_; }

  // How the restart after an immediate install starts the program and quits (tests).
  using Relaunch = std::function<void(const QString& program)>;
  void setRelaunch(Relaunch relaunch) { relaunch_ = std::move(relaunch); }

 signals:
  void checkFinished();

 private:
  QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, bool withHeaders);
  void scheduledTick();
  QCoro::Task<> handleUpdate(UpdateItem item, bool userInitiated);
  void offer(const UpdateItem& item, bool userInitiated);
  void fail(const QString& message, bool show);

  UpdaterConfig config_;
  UpdaterDelegate* delegate_;
  std::unique_ptr<UpdateUserDriver> driver_;
  Defaults& store_;
  std::unique_ptr<http::HttpSession> network_;
  QMap<QByteArray, QByteArray> headers_;
  QTimer schedule_;
  std::optional<UpdateItem> pending_;
  QString pendingArchive_;
  QString lastError_;
  bool checking_ = false;
  Relaunch relaunch_;
};

}  // namespace orvixel
