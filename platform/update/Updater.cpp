/*
 * Runs an update from the feed check to the restart. A timer tick or the user starts check(),
 * which fetches and parses the feed and passes a newer item to handleUpdate(); that either asks
 * through offer() or downloads at once. download() stores a verified archive and sets pending_ and
 * pendingArchive_, which installPending() consumes on quit or on request. Failures put their text
 * in lastError_. The coroutines hold a QPointer across waits, because the updater may be destroyed
 * meanwhile.
 */
#include "platform/update/Updater.h"

#include "platform/defaults/Defaults.h"
#include "platform/http/HttpSession.h"
#include "platform/log/Loggers.h"
#include "platform/update/Installer.h"
#include "platform/update/Signature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>

#include <limits>

namespace orvixel {
namespace {

const Logger& updateLog() {
  static const Logger logger(kLogSubsystem, QStringLiteral("update"));
  return logger;
}

constexpr int kMaxRedirects = 5;
constexpr int kTimeoutMs = 60'000;

// Other 3xx answers, such as 304, are not followed and end in fetch() as errors.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<UpdaterConfig> UpdaterConfig::make(const QString& feed,
                                                 const QString& publicKeyBase64,
                                                 const QString& version, const QString& installRoot,
                                                 const QString& cacheDir,
                                                 const QString& authorizedHost,
                                                 bool allowLoopbackHttp) {
  UpdaterConfig config;
  // This must be set before isAllowedUrl() is called below, which reads it.
  config.allowLoopbackHttp = allowLoopbackHttp;
  config.feedUrl = QUrl(feed, QUrl::StrictMode);
  const auto key = signature::decodePublicKey(publicKeyBase64);
  if (feed.isEmpty() || !config.isAllowedUrl(config.feedUrl) || !key) return std::nullopt;
  if (!installer::isUserWritable(installRoot) || cacheDir.isEmpty()) return std::nullopt;
  config.publicKey = *key;
  config.currentVersion = QVersionNumber::fromString(version);
  config.installRoot = installRoot;
  config.cacheDir = cacheDir;
  config.authorizedHost = authorizedHost;
  return config;
}

bool UpdaterConfig::isAllowedUrl(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
         http::isLoopbackHost(url.host());
}

// The host must match exactly apart from case: a subdomain of the authorized host gets no headers,
// and an empty authorizedHost means that no host does.
bool UpdaterConfig::mayCarryHeaders(const QUrl& url) const {
  return isAllowedUrl(url) && !authorizedHost.isEmpty() &&
         url.host().compare(authorizedHost, Qt::CaseInsensitive) == 0;
}

// The delegate may be null. Neither it nor the store is owned, so both must outlive the updater.
Updater::Updater(UpdaterConfig config, UpdaterDelegate* delegate,
                 std::unique_ptr<UpdateUserDriver> driver, Defaults& store, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      delegate_(delegate),
      driver_(std::move(driver)),
      store_(store),
      network_(std::make_unique<http::HttpSession>()) {
  // A scheduled check is due once a day; the timer only looks whether one is due.
  schedule_.setInterval(60 * 60 * 1000);
  connect(&schedule_, &QTimer::timeout, this, &Updater::scheduledTick);
}

Updater::~Updater() = default;

void Updater::start() {
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { installPending(); });
  schedule_.start();
  // The first look waits until the event loop runs, so start() returns before any request is made.
  QTimer::singleShot(0, this, &Updater::scheduledTick);
}

void Updater::scheduledTick() {
  if (!automaticallyChecksForUpdates() || checking_) return;
  const QDateTime last = store_.value(QString::fromLatin1(lastCheckKey)).toDateTime();
  // The stored time is that of the feed's answer. If a check began at the 10:00 tick and was
  // answered five seconds later, the next day's 10:00 tick sees 86395 of 86400 seconds and the
  // check runs at 11:00.
  if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < checkIntervalSeconds) return;
  check(false);
}

void Updater::checkForUpdates() {
  check(true);
}

bool Updater::automaticallyChecksForUpdates() const {
  const QVariant value = store_.value(QString::fromLatin1(automaticChecksKey));
  // Automatic checks are on until the user turns them off; automatic downloads, read below without
  // this test, are off until turned on.
  return value.isValid() ? value.toBool() : true;
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
  store_.setValue(QString::fromLatin1(automaticChecksKey), on);
}

bool Updater::automaticallyDownloadsUpdates() const {
  return store_.value(QString::fromLatin1(automaticDownloadsKey)).toBool();
}

void Updater::setAutomaticallyDownloadsUpdates(bool on) {
  store_.setValue(QString::fromLatin1(automaticDownloadsKey), on);
}

// Records and logs each failure, but opens a window only when `show` is set, so that scheduled
// feed checks fail quietly.
void Updater::fail(const QString& message, bool show) {
  lastError_ = message;
  updateLog().error(QStringLiteral("update: ") + message);
  if (show && driver_) driver_->showError(message);
}

// Loads a body, following redirects itself so that each new address passes the same checks as the
// first. Returns none on failure, with the reason in lastError_ for the caller to put in its
// message.
QCoro::Task<std::optional<QByteArray>> Updater::fetch(QUrl url, bool withHeaders) {
  // The first request plus five redirects make six requests at most; a redirect in the sixth
  // answer ends the loop with an error.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!config_.isAllowedUrl(url)) {
      lastError_ = QStringLiteral("refused to load ") + url.toString(QUrl::RemoveUserInfo);
      co_return std::nullopt;
    }
    http::Request request(url);
    request.timeoutMs = kTimeoutMs;
    // Every hop of a redirect is checked here, whatever its origin.
    request.maxRedirects = 0;
    // No cap of the transport's: a download is checked against the feed's length and signature.
    request.maxBodyBytes = std::numeric_limits<qint64>::max();
    // The headers may carry the account's credential: only the authorized host over a safe
    // scheme gets them, also after a redirect.
    if (withHeaders && config_.mayCarryHeaders(url))
      for (auto it = headers_.cbegin(); it != headers_.cend(); ++it)
        request.headers.emplace_back(it.key(), it.value());
    // Messages reach the log and the user, so they leave out the user info and query, which can
    // hold credentials.
    const QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    http::Response answer;
    try {
      answer = co_await network_->send(std::move(request));
    } catch (const http::TransferError& error) {
      lastError_ = QStringLiteral("%1 answered 0 %2").arg(shown, error.description());
      co_return std::nullopt;
    }
    if (isRedirect(answer.status)) {
      // A Location that is missing or not a valid address leaves the address as it was.
      url = url.resolved(QUrl::fromEncoded(answer.header("Location"), QUrl::StrictMode));
      continue;
    }
    if (answer.status != 200) {
      lastError_ = QStringLiteral("%1 answered %2").arg(shown).arg(answer.status);
      co_return std::nullopt;
    }
    co_return std::move(answer.body);
  }
  lastError_ = QStringLiteral("too many redirects");
  co_return std::nullopt;
}

// checking_ keeps checks from overlapping, and stays set during an automatic download. It is
// cleared before checkFinished is emitted, so a slot may start another check.
QCoro::Task<> Updater::check(bool userInitiated) {
  if (checking_) co_return;
  checking_ = true;
  QPointer<Updater> self(this);
  // The delegate must run first, because fetch() reads headers_ when it builds the request.
  if (delegate_) delegate_->feedRequestWillStart(*this);
  const auto document = co_await fetch(config_.feedUrl, true);
  if (!self) co_return;
  // The time is stored even when loading failed, so a broken feed is asked again after a day and
  // not at every hourly tick.
  store_.setValue(QString::fromLatin1(lastCheckKey), QDateTime::currentDateTimeUtc());
  if (!document) {
    checking_ = false;
    fail(QStringLiteral("the update feed could not be loaded: ") + lastError_, userInitiated);
    emit checkFinished();
    co_return;
  }
  const ParsedFeed feed = parseUpdateFeed(*document);
  const auto newest = newestUpdate(feed.items, config_.currentVersion);
  if (!feed.error.isEmpty())
    fail(feed.error, userInitiated);
  else if (!newest && userInitiated && driver_)
    driver_->showUpToDate(config_.currentVersion);
  else if (newest)
    co_await handleUpdate(*newest, userInitiated);
  if (!self) co_return;
  checking_ = false;
  emit checkFinished();
}

// Chooses between asking and downloading silently. A check by the user ignores an earlier "skip"
// and always asks, even with automatic downloads on.
QCoro::Task<> Updater::handleUpdate(UpdateItem item, bool userInitiated) {
  const bool skipped =
      store_.stringValue(QString::fromLatin1(skippedVersionKey)) == item.displayVersion;
  if (!userInitiated && skipped) co_return;
  if (userInitiated || !automaticallyDownloadsUpdates()) {
    offer(item, userInitiated);
    co_return;
  }
  // A scheduled check with automatic downloads: fetch now, install when the program quits.
  QPointer<Updater> self(this);
  const bool ok = co_await download(item);
  if (!self || !ok) co_return;
  // The delegate is asked first; the updater's own notice appears only when it declines. Either
  // way the update is already pending and will install on quit.
  const bool handled =
      delegate_ && delegate_->willInstallUpdateOnQuit(item, [this] { installNowAndRelaunch(); });
  if (!handled && driver_)
    driver_->showReadyToInstall(item, [this](bool now) {
      if (now) installNowAndRelaunch();
    });
}

// Shows the found update and returns without waiting for the answer. For a scheduled check the
// delegate can veto the window, and willShowUpdate() is then not called.
void Updater::offer(const UpdateItem& item, bool userInitiated) {
  const bool focus = QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (!userInitiated && delegate_ && !delegate_->shouldHandleScheduledUpdate(item, focus)) return;
  if (delegate_) delegate_->willShowUpdate(item, userInitiated);
  if (!driver_) return;
  const bool gentle =
      !userInitiated && delegate_ && delegate_->supportsGentleScheduledUpdateReminders();
  QPointer<Updater> self(this);
  // The window can stay open longer than the updater lives, hence the guarded pointer and the copy
  // of the item.
  driver_->showUpdateFound(item, config_.currentVersion, gentle, [self, item](auto choice) {
    if (!self) return;
    if (choice == UpdateUserDriver::Choice::skip) {
      self->store_.setValue(QString::fromLatin1(skippedVersionKey), item.displayVersion);
    } else if (choice == UpdateUserDriver::Choice::install) {
      // The pointer and item are parameters, not captures: parameters are copied into the
      // coroutine's frame and survive its waits, while captures would die with the temporary
      // lambda.
      [](QPointer<Updater> updater, UpdateItem wanted) -> QCoro::Task<> {
        const bool ok = co_await updater->download(wanted);
        if (updater && ok) updater->installNowAndRelaunch();
      }(self, item);
    }
  });
}

// Sets the pending update only as the last step, so that a failure leaves an earlier pending one
// in place. Failures are shown even after a scheduled check.
QCoro::Task<bool> Updater::download(const UpdateItem& item) {
  QPointer<Updater> self(this);
  // The archive may lie on another host, and its request carries no feed headers.
  const auto data = co_await fetch(item.url, false);
  if (!self) co_return false;
  if (!data) {
    fail(QStringLiteral("the update could not be downloaded: ") + lastError_, true);
    co_return false;
  }
  // The cheap length comparison comes first; the signature is then checked on the bytes in memory,
  // before anything is written to disk.
  if (data->size() != item.length || !signature::verify(*data, item.signature, config_.publicKey)) {
    fail(QStringLiteral("the downloaded update of version %1 is not signed by Orvixel; it was "
                        "deleted and nothing was installed")
             .arg(item.displayVersion),
         true);
    co_return false;
  }
  QDir().mkpath(config_.cacheDir);
  const QString path = config_.cacheDir + QStringLiteral("/Orvixel-") + item.displayVersion +
                       QStringLiteral(".tar.gz");
  // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves no
  // partial archive under the final name.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
    fail(QStringLiteral("the update could not be stored in ") + config_.cacheDir, true);
    co_return false;
  }
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  pending_ = item;
  pendingArchive_ = path;
  co_return true;
}

// Runs from aboutToQuit as well as on request. Failures are only recorded and logged, since no
// window could be answered during quitting; installNowAndRelaunch() shows lastError_ itself.
bool Updater::installPending() {
  if (!pending_) return false;
  const UpdateItem item = *pending_;
  const QString archive = pendingArchive_;
  // Clearing first makes this a single attempt: when quitting follows an immediate install, the
  // aboutToQuit call finds nothing to do.
  pending_.reset();
  pendingArchive_.clear();
  // The cache is the user's to change: what is installed is checked again right before.
  QFile file(archive);
  const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // A file that cannot be opened gives empty data and is treated like a bad signature.
  const bool verified =
      !data.isEmpty() && signature::verify(data, item.signature, config_.publicKey);
  if (!verified) {
    QFile::remove(archive);
    fail(
        QStringLiteral("the update of version %1 failed its signature check; nothing was installed")
            .arg(item.displayVersion),
        false);
    return false;
  }
  const QString error = installer::installArchive(archive, config_.installRoot);
  // The archive goes whether or not the installation worked, so another attempt needs a new
  // download.
  QFile::remove(archive);
  if (!error.isEmpty()) {
    fail(QStringLiteral("the update could not be installed: ") + error, false);
    return false;
  }
  updateLog().notice(QStringLiteral("installed version ") + item.displayVersion);
  return true;
}

void Updater::installNowAndRelaunch() {
  if (!installPending()) {
    if (driver_) driver_->showError(lastError_);
    return;
  }
  // The new program has the same path as the old one, because the folders were swapped under
  // `root`.
  const QString program = config_.installRoot + QStringLiteral("/bin/orvixel");
  if (relaunch_) {
    relaunch_(program);
    return;
  }
  QProcess::startDetached(program, {QStringLiteral("--replace")});
  // Quitting is queued so that the current call, perhaps inside a window's reply, returns first.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

}  // namespace orvixel
