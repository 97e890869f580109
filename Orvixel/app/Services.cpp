#include "Orvixel/app/Services.h"

#include "Orvixel/app/AppState.h"
#include "Orvixel/app/LaunchAtLogin.h"
#include "Orvixel/app/PermissionWindow.h"
#include "Orvixel/app/SelfTest.h"
#include "Orvixel/app/ShortcutHandlers.h"
#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/CaptureServices.h"
#include "Orvixel/capture/ShutterSound.h"
#include "Orvixel/cloud/BrowserSignIn.h"
#include "Orvixel/cloud/CloudAccount.h"
#include "Orvixel/cloud/CloudNotifier.h"
#include "Orvixel/cloud/CloudUploads.h"
#include "Orvixel/cloud/FeedPoller.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Toast.h"
#include "Orvixel/recording/MovieGifEncoder.h"
#include "Orvixel/recording/RecordingController.h"
#include "Orvixel/recording/SystemRecordingPanels.h"
#include "Orvixel/settings/SettingsView.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/GlobalShortcuts.h"
#include "platform/log/Loggers.h"
#include "platform/permissions/Permissions.h"
#include "platform/session/DesktopOpener.h"

#include <QDateTime>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace orvixel {
namespace {

constexpr int kPruneIntervalMs = 86'400'000;  // 24 h

bool hasScreenAccess() {
  return permissions().preflight(Permission::ScreenRecording);
}

// The bearer token as the keyring holds it.
class KeyringTokenStore : public shell::TokenStore {
 public:
  std::optional<QString> read() const override { return api::TokenStore::read(); }
};

// The signed-in flag off and the notice, after a refused token was deleted.
void showSignedOut() {
  AppState::shared().setSignedIn(false);
  Toast::show(QStringLiteral("Orvixel was signed out on this computer"),
              QStringLiteral("Maybe your account was used on another computer. Sign in again to "
                             "upload."));
}

// The one notifier of the process; the services hand it out as the shell's notifier.
CloudNotifier& cloudNotifier() {
  static CloudNotifier* notifier =
      new CloudNotifier([](const QUrl& url) { return DesktopOpener::openUrl(url); });
  return *notifier;
}

class NotifierService : public shell::Notifier {
 public:
  void becomeDelegate() override { cloudNotifier().becomeDelegate(); }
};

// The one browser sign-in of the process.
BrowserSignIn& browserSignIn() {
  static BrowserSignIn* signIn = [] {
    BrowserSignIn::Hooks hooks;
    hooks.apiURL = [] { return apiURL(); };
    hooks.cloudURL = [] { return cloudURL(); };
    hooks.openURL = [](const QUrl& url) { return DesktopOpener::openUrl(url); };
    hooks.signedIn = [] { AppState::shared().setSignedIn(true); };
    hooks.toast = [](const QString& title, const std::optional<QString>& detail) {
      Toast::show(title, detail);
    };
    return new BrowserSignIn(std::move(hooks));
  }();
  return *signIn;
}

}  // namespace

Services& Services::shared() {
  static Services* instance = new Services(makeMembers());
  return *instance;
}

struct Services::BackgroundJobs {
  std::mutex mutex;
  std::condition_variable idle;
  int pending = 0;
};

Services::Services(Members members, QObject* parent)
    : QObject(parent), m_(std::move(members)), jobs_(std::make_shared<BackgroundJobs>()) {}

Services::~Services() {
  std::unique_lock lock(jobs_->mutex);
  jobs_->idle.wait(lock, [this] { return jobs_->pending == 0; });
}

// Counted from the moment it is queued, so a job that has not started yet holds the destructor
// too; the count drops on the pool thread once the work is over, thrown or not.
void Services::runHeld(std::function<void()> work, Priority priority) {
  {
    std::lock_guard lock(jobs_->mutex);
    ++jobs_->pending;
  }
  auto held = [jobs = jobs_, work = std::move(work)] {
    struct Release {
      BackgroundJobs& jobs;
      ~Release() {
        std::lock_guard lock(jobs.mutex);
        if (--jobs.pending == 0) jobs.idle.notify_all();
      }
    } release{*jobs};
    work();
  };
  [](decltype(held) job, Priority priority) -> QCoro::Task<> {
    co_await runInBackground(std::move(job), priority);
  }(std::move(held), priority);
}

// ---- Creation ---------------------------------------------------------------------------------
// Each subsystem connects its real class in its own step.

Services::Members Services::makeMembers() {
  Members m;
  makeEngine(m);
  makeLibrary(m);
  makeCaptureController(m);
  makeRecordingController(m);
  makeCloud(m);
  makeEntryPoints(m);
  makeViews(m);
  return m;
}

void Services::makeEngine(Members& m) {
  m.engine = std::make_unique<EngineService>();
}

void Services::makeLibrary(Members& m) {
  const QString root = shell::libraryRoot();
  m.library = openLibraryOrStop(root, [&root] { return std::make_unique<LibraryService>(root); });
}

void Services::makeCaptureController(Members& m) {
  auto* library = dynamic_cast<LibraryService*>(m.library.get());
  std::unique_ptr<CloudUploads> uploads;
  auto controller = std::make_shared<CaptureController*>(nullptr);
  if (library) {
    CloudUploads::Hooks hooks;
    hooks.askName = [controller](const QString& name) -> std::optional<QString> {
      if (!*controller) return name;
      return (*controller)
          ->promptForName(QStringLiteral("Name this upload"),
                          QStringLiteral("The name shows on the share page."), name,
                          QStringLiteral("Upload"));
    };
    hooks.startSignIn = [](std::function<void()> completion) {
      browserSignIn().start(std::move(completion));
    };
    hooks.uploader.signedOut = showSignedOut;
    hooks.notifyLinkCopied = [](const QString& link) { cloudNotifier().notifyLinkCopied(link); };
    uploads = std::make_unique<CloudUploads>(library->library(), std::move(hooks));
  }
  m.capture = orvixel::makeCaptureController(
      *m.engine, *m.library,
      [] { showPermissionWindow(kPermissionWindowId, kPermissionWindowTitle); },
      makeMovieGifEncoder(), std::make_unique<SystemRecordingPanels>(), std::move(uploads));
  *controller = dynamic_cast<CaptureController*>(m.capture.get());
}

void Services::makeRecordingController(Members& m) {
  auto* capture = dynamic_cast<orvixel::CaptureController*>(m.capture.get());
  if (!capture) {
    m.recording = std::make_unique<shell::RecordingController>();
    return;
  }
  orvixel::RecordingController::Hooks hooks;
  if (auto* engine = dynamic_cast<EngineService*>(m.engine.get())) {
    hooks.keptWindows = [engine] {
      const QSet<uint32_t> kept = engine->engine().keptOwnWindows();
      return QList<uint32_t>(kept.begin(), kept.end());
    };
  }
  m.recording = std::make_unique<orvixel::RecordingController>(*capture, std::move(hooks));
}

void Services::makeCloud(Members& m) {
  m.tokenStore = std::make_unique<KeyringTokenStore>();
  CloudAccount::Hooks account;
  account.apiURL = [] { return apiURL(); };
  account.signedOut = showSignedOut;
  m.account = std::make_unique<CloudAccount>(std::move(account));
  m.notifier = std::make_unique<NotifierService>();
  FeedPoller::Hooks feed;
  feed.apiURL = [] { return apiURL(); };
  feed.signedIn = [] { return AppState::shared().signedIn(); };
  m.poller = std::make_unique<FeedPoller>(cloudNotifier(), std::move(feed));
}

void Services::makeEntryPoints(Members& m) {
  m.desktopCover = std::make_unique<CoverService>();
  m.textRecognition = std::make_unique<TextRecognitionService>();
}

void Services::makeViews(Members& m) {
  m.historyView = makeHistoryViewFactory(*m.capture, [] { Services::shared().pruneLibrary(); });
  m.settingsView = [] {
    settings::SettingsHooks hooks = settings::desktopHooks();
    hooks.startupRow = [] { return new LaunchAtLoginToggle(); };
    hooks.playShutterSound = [](const QString& name) { playShutterSound(name); };
    hooks.shortcutNames = allShortcutNames();
    hooks.settleQuickAccess = [] { Services::shared().capture().quick().settleOnChosenScreen(); };
    return new settings::SettingsView(std::move(hooks));
  };
}

std::unique_ptr<shell::Library> openLibraryOrStop(
    const QString& root, const std::function<std::unique_ptr<shell::Library>()>& open) {
  try {
    return open();
  } catch (const std::exception& failure) {
    qFatal("Orvixel can't open its library at %s: %s", qUtf8Printable(root),
           qUtf8Printable(describeError(failure)));
  }
}

// ---- Start-up ---------------------------------------------------------------------------------

void Services::startServices() {
  if (started_) return;
  started_ = true;
  readSignedIn();
  startAccountRefresh();
  readScreenPermission();
  startEngine();
  startOCRWarmUp();
  installNotificationDelegate();
  startNotificationPoller();
  installShortcutHandlers();
  resumeUploads();
  pruneLibrary();
  startPruneTimer();
  askForScreenPermission();
  startSelfTestHook();
}

void Services::readSignedIn() {
  AppState::shared().setSignedIn(m_.tokenStore->read().has_value());
}

void Services::startAccountRefresh() {
  // Without a stored token the refresh ends at once, without a request.
  [](shell::Account& account) -> QCoro::Task<> { co_await account.refreshAccount(); }(*m_.account);
}

void Services::readScreenPermission() {
  AppState::shared().setHasScreenPermission(hasScreenAccess());
}

void Services::startEngine() {
  m_.engine->start();
}

void Services::startOCRWarmUp() {
  shell::TextRecognition* ocr = m_.textRecognition.get();
  runHeld([ocr] { ocr->warmUpOCR(); }, Priority::Background);
}

void Services::installNotificationDelegate() {
  m_.notifier->becomeDelegate();
}

void Services::startNotificationPoller() {
  m_.poller->start();
}

void Services::installShortcutHandlers() {
  registerShortcutHandlers(globalShortcuts(),
                           ShortcutTargets{*m_.capture, *m_.recording, *m_.desktopCover, [this] {
                                             if (openHistoryWindow_) openHistoryWindow_();
                                           }});
}

void Services::resumeUploads() {
  m_.capture->resumePendingUploads();
}

void Services::startPruneTimer() {
  pruneTimer_ = new QTimer(this);
  pruneTimer_->setInterval(kPruneIntervalMs);
  connect(pruneTimer_, &QTimer::timeout, this, &Services::pruneLibrary);
  pruneTimer_->start();
}

void Services::askForScreenPermission() {
  if (!hasScreenAccess()) showPermissionWindow(kPermissionWindowId, kPermissionWindowTitle);
}

void Services::startSelfTestHook() {
  if (!qEnvironmentVariableIsSet("ORVIXEL_RECORD_TEST")) return;
  const std::optional<double> seconds = parseSelfTestSeconds(qgetenv("ORVIXEL_RECORD_TEST"));
  if (!seconds) return;
  // The scripts that drive the self-test read its progress from standard output as it happens.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  [](shell::RecordingController& recording, double length) -> QCoro::Task<> {
    co_await recording.runSelfTest(length);
  }(*m_.recording, *seconds);
}

// ---- Retention purge --------------------------------------------------------------------------

void Services::pruneLibrary() {
  shell::Library* library = m_.library.get();
  const int days = defaults().intValue(key::retentionDays);
  runHeld(
      [library, days] {
        try {
          const int pruned = library->purgeExpired(days, QDateTime::currentDateTime());
          if (pruned > 0) libraryLog().info(QStringLiteral("pruned %1 captures").arg(pruned));
        } catch (const std::exception& failure) {
          libraryLog().error(QStringLiteral("prune failed: %1").arg(describeError(failure)));
        }
      },
      Priority::Utility);
}

}  // namespace orvixel
