/*
 * Builds the program's long-lived objects and starts their work. Services::shared creates the
 * container through makeMembers, one subsystem at a time, while Wiring carries pointers to the
 * concrete classes to the later steps that need them. startServices then runs the start-up steps
 * once, in a fixed order. Purging the library and warming up text recognition run in jobs_ on raw
 * pointers to members, so the container waits for those jobs when the application quits and again
 * before its members go.
 */
#include "Orvixel/app/Services.h"

#include "Orvixel/app/AppState.h"
#include "Orvixel/app/LaunchAtLogin.h"
#include "Orvixel/app/PermissionWindow.h"
#include "Orvixel/app/Release.h"
#include "Orvixel/app/SelfTest.h"
#include "Orvixel/app/ShortcutHandlers.h"
#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/app/UrlCommands.h"
#include "Orvixel/app/Windows.h"
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/CaptureServices.h"
#include "Orvixel/capture/OCR.h"
#include "Orvixel/capture/ShutterSound.h"
#include "Orvixel/cloud/BrowserSignIn.h"
#include "Orvixel/cloud/CloudAccount.h"
#include "Orvixel/cloud/CloudNotifier.h"
#include "Orvixel/cloud/CloudUploads.h"
#include "Orvixel/cloud/FeedPoller.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Toast.h"
#include "Orvixel/core/Unavailable.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/EditorWindows.h"
#include "Orvixel/recording/MovieGifEncoder.h"
#include "Orvixel/recording/RecordingController.h"
#include "Orvixel/recording/RecordingDevices.h"
#include "Orvixel/recording/SystemRecordingPanels.h"
#include "Orvixel/settings/SettingsView.h"
#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/GlobalShortcuts.h"
#include "platform/log/Loggers.h"
#include "platform/permissions/Permissions.h"
#include "platform/session/DesktopOpener.h"
#include "platform/ui/TaskbarPresence.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace orvixel {
namespace {

constexpr int kPruneIntervalMs = 86'400'000;  // 24 h
// Warming the recogniser up maps its libraries and reads its models: loader and CPU time that,
// started with the rest, competes with the first command a launch forwards. It waits until
// start-up has settled.
constexpr int kOCRWarmUpDelayMs = 1500;

bool hasScreenAccess() {
  return permissions().preflight(Permission::ScreenRecording);
}

// The bearer token as the keyring holds it.
class KeyringTokenStore : public shell::TokenStore {
 public:
  // Asks the keyring store on each call; nothing is cached here.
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
  // Made at first use and never deleted, so the hooks and the poller that refer to it can't
  // outlive it.
  static CloudNotifier* notifier =
      new CloudNotifier([](const QUrl& url) { return DesktopOpener::openUrl(url); });
  return *notifier;
}

// Holds no state: the container owns this thin adapter, while the notifier behind it belongs to
// the process and is the same one the poller and the uploads use.
class NotifierService : public shell::Notifier {
 public:
  void becomeDelegate() override { cloudNotifier().becomeDelegate(); }
};

// The one browser sign-in of the process.
BrowserSignIn& browserSignIn() {
  // The hooks capture nothing and go through process-wide functions, so a sign-in doesn't depend
  // on the container. The addresses are read when a hook runs, not when it is made.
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

// Without an application object there is no quit signal to connect to, and the destructor's wait
// is the only one.
Services::Services(Members members, QObject* parent) : QObject(parent), m_(std::move(members)) {
  // The program's own container lives on past the event loop, into the teardown of the process
  // wide state its background work reads: a quit right after launch waits for that work first.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { jobs_.waitForAll(); });
}

// Background work reads members: they go only after it has finished.
Services::~Services() {
  jobs_.waitForAll();
}

// ---- Creation ---------------------------------------------------------------------------------
// Each subsystem connects its real class in its own step; the real classes are handed on to the
// steps that build on them.

namespace {

// Borrowed pointers to the concrete classes, which Members stores mostly behind its interfaces.
// Each is null until its step has run, and stays valid afterwards because moving a unique_ptr
// doesn't move the object it owns. The struct itself is a local of Services::shared, so callbacks
// that run later must copy the pointers out of it and not refer to it.
struct Wiring {
  EngineService* engine = nullptr;
  LibraryService* library = nullptr;
  CaptureController* capture = nullptr;
  CloudAccount* account = nullptr;
};

// The raw pointer is taken before the move, which leaves the local unique_ptr null.
void makeEngine(Services::Members& m, Wiring& w) {
  auto engine = std::make_unique<EngineService>();
  w.engine = engine.get();
  m.engine = std::move(engine);
}

// openLibraryOrStop returns the interface type, so the lambda notes the concrete pointer before
// the conversion loses it. Capturing by reference works because the lambda is called before this
// function returns. Later steps use w.library without a check: a failed opening ends the program
// here.
void makeLibrary(Services::Members& m, Wiring& w) {
  const QString root = shell::libraryRoot();
  m.library = openLibraryOrStop(root, [&root, &w] {
    auto library = std::make_unique<LibraryService>(root);
    w.library = library.get();
    return library;
  });
}

// The cloud uploads over the real library; the name prompt goes through the controller made
// after them.
std::unique_ptr<CloudUploads> makeUploads(LibraryService& library,
                                          std::shared_ptr<CaptureController*> controller) {
  // controller is a shared cell that is still empty at this point; the name prompt looks into it
  // when an upload asks. While it is empty, the suggested name is used without a prompt.
  CloudUploads::Hooks hooks;
  hooks.askName = [controller](const QString& name) -> std::optional<QString> {
    if (!*controller) return name;
    return (*controller)
        ->delivery()
        .promptForName(QStringLiteral("Name this upload"),
                       QStringLiteral("The name shows on the share page."), name,
                       QStringLiteral("Upload"));
  };
  // The completion is handed on to the browser sign-in, so the upload code can continue from it.
  hooks.startSignIn = [](std::function<void()> completion) {
    browserSignIn().start(std::move(completion));
  };
  hooks.uploader.signedOut = showSignedOut;
  hooks.notifyLinkCopied = [](const QString& link) { cloudNotifier().notifyLinkCopied(link); };
  return std::make_unique<CloudUploads>(library.library(), std::move(hooks));
}

// The editor windows over the controller made after them.
std::unique_ptr<EditorWindows> makeEditorWindows(std::shared_ptr<CaptureController*> controller) {
  // Passes a function that reads the shared cell at each call. Passing the pointer itself would
  // fix the null it holds now.
  EditorNeighbours neighbours = captureControllerNeighbours([controller] { return *controller; });
  neighbours.updateDockIconPolicy = [] { updateDockIconPolicy(nullptr); };
  neighbours.taskbar = &TaskbarPresence::instance();
  return std::make_unique<EditorWindows>(std::move(neighbours));
}

// The controller takes the uploads and the editor windows, and both need the controller. A shared
// cell breaks the circle: it is created with null, both helpers get a copy of it, and it is filled
// as soon as the controller exists. The engine and the library must have been made before.
void makeCaptureController(Services::Members& m, Wiring& w) {
  auto controller = std::make_shared<CaptureController*>(nullptr);
  // The qualified name selects the function declared in orvixel itself; the plain name would find
  // this helper first.
  auto capture = orvixel::makeCaptureController(
      w.engine->engine(), w.library->library(),
      [] { showPermissionWindow(kPermissionWindowId, kPermissionWindowTitle); },
      makeMovieGifEncoder(), std::make_unique<SystemRecordingPanels>(),
      makeUploads(*w.library, controller), makeEditorWindows(controller));
  *controller = capture.get();
  w.capture = capture.get();
  m.capture = std::move(capture);
}

// The hook copies the engine pointer and not the wiring, which is gone by the time a recording
// asks. The set of kept windows is read at each call, so it is current, and is turned into a list
// in no particular order.
void makeRecordingController(Services::Members& m, Wiring& w) {
  orvixel::RecordingController::Hooks hooks;
  EngineService* engine = w.engine;
  hooks.keptWindows = [engine] {
    const QSet<uint32_t> kept = engine->engine().keptOwnWindows();
    return QList<uint32_t>(kept.begin(), kept.end());
  };
  m.recording = std::make_unique<orvixel::RecordingController>(*w.capture, std::move(hooks));
}

// The account reports a refused token through the same showSignedOut as the uploads, so both lead
// to one notice and one flag. The poller reads that flag through its hook, so it sees later
// sign-ins and sign-outs without being rebuilt.
void makeCloud(Services::Members& m, Wiring& w) {
  m.tokenStore = std::make_unique<KeyringTokenStore>();
  CloudAccount::Hooks hooks;
  hooks.apiURL = [] { return apiURL(); };
  hooks.signedOut = showSignedOut;
  auto account = std::make_unique<CloudAccount>(std::move(hooks));
  w.account = account.get();
  m.account = std::move(account);
  m.notifier = std::make_unique<NotifierService>();
  FeedPoller::Hooks feed;
  feed.apiURL = [] { return apiURL(); };
  feed.signedIn = [] { return AppState::shared().signedIn(); };
  m.poller = std::make_unique<FeedPoller>(cloudNotifier(), std::move(feed));
}

void makeEntryPoints(Services::Members& m) {
  m.desktopCover = std::make_unique<CoverService>();
  m.textRecognition = std::make_unique<TextRecognitionService>();
}

// Empty while updater() is null. The settings hooks hold this function and not its result, since
// the updater may be started after the container is built. The controls can keep the plain pointer
// because startReleaseServices fills the slot once.
std::optional<settings::SettingsHooks::UpdaterControls> updaterControls() {
  Updater* u = updater();
  if (!u) return std::nullopt;
  return settings::SettingsHooks::UpdaterControls{
      [u] { u->checkForUpdates(); }, [u] { return u->automaticallyChecksForUpdates(); },
      [u](bool on) { u->setAutomaticallyChecksForUpdates(on); },
      [u](bool on) { u->setAutomaticallyDownloadsUpdates(on); }};
}

// The account is captured by reference, so it must outlive the settings view that uses these
// controls; the other entries go through process-wide state.
settings::SettingsHooks::CloudControls cloudControls(CloudAccount& account) {
  settings::SettingsHooks::CloudControls cloud;
  cloud.signedIn = [] { return AppState::shared().signedIn(); };
  cloud.setSignedIn = [](bool on) { AppState::shared().setSignedIn(on); };
  // Tied to context, so the connection ends when that object is destroyed and the callback isn't
  // run for a closed view.
  cloud.watchSignedIn = [](QObject* context, std::function<void()> changed) {
    QObject::connect(&AppState::shared(), &AppState::signedInChanged, context,
                     [changed = std::move(changed)] { changed(); });
  };
  cloud.startSignIn = [] { browserSignIn().start(); };
  cloud.refreshAccount = [&account] { return account.refresh(); };
  cloud.signOut = [] { return api::signOut(apiURL()); };
  cloud.cloudURL = [] { return cloudURL(); };
  return cloud;
}

// Copies the id and name into the settings' own type and keeps the order of the devices.
QList<settings::SettingsHooks::Device> settingsDevices(const QList<SetupDevice>& devices) {
  QList<settings::SettingsHooks::Device> out;
  for (const SetupDevice& device : devices) out.push_back({device.id, device.name});
  return out;
}

// What the settings panes reach outside the window. The window is made after the container, so
// the purge reaches the shared one.
settings::SettingsHooks makeSettingsHooks(shell::QuickAccessController& quick,
                                          CloudAccount& account) {
  // Starts from the desktop defaults and then sets the entries that need the rest of the program.
  settings::SettingsHooks hooks = settings::desktopHooks();
  hooks.startupRow = [] { return new LaunchAtLoginToggle(); };
  hooks.playShutterSound = [](const QString& name) { playShutterSound(name); };
  hooks.shortcutNames = allShortcutNames();
  hooks.settleQuickAccess = [&quick] { quick.settleOnChosenScreen(); };
  hooks.applyWindowPrefs = [] { EditorController::applyWindowPrefs(); };
  // Looks the container up when called. Calling it while Services::shared is still building the
  // container would re-enter the initialisation of its static, which C++ leaves undefined.
  hooks.pruneLibrary = [] { Services::shared().pruneLibrary(); };
  hooks.recognitionLanguages = [] { return OCR::supportedLanguages(); };
  hooks.urlCommandNames = urlCommandNames();
  hooks.updater = updaterControls;
  hooks.setCrashReporting = [](bool on) { setCrashReporting(on); };
  hooks.cloud = cloudControls(account);
  hooks.microphones = [] { return settingsDevices(systemMicrophones()); };
  hooks.cameras = [] { return settingsDevices(systemCameras()); };
  return hooks;
}

// The order matters: the capture controller uses the engine and the library, the recording
// controller uses the capture controller, and the settings factory needs both the capture
// controller and the account.
Services::Members makeMembers(Wiring& w) {
  Services::Members m;
  makeEngine(m, w);
  makeLibrary(m, w);
  makeCaptureController(m, w);
  makeRecordingController(m, w);
  makeCloud(m, w);
  makeEntryPoints(m);
  // Copied into locals for the factory below, which runs after w has gone. It builds a fresh set
  // of hooks for each settings view.
  shell::QuickAccessController* quick = &w.capture->quick();
  CloudAccount* account = w.account;
  m.settingsView = [quick, account] {
    return new settings::SettingsView(makeSettingsHooks(*quick, *account));
  };
  return m;
}

// The History window's retention picker purges through the container it belongs to.
shell::ViewFactory makeHistoryView(const Wiring& w, Services& services) {
  // Holds a reference to the container, so it can be made only once the container exists.
  return makeHistoryViewFactory(*w.capture, TaskbarPresence::instance(),
                                [&services] { services.pruneLibrary(); });
}

}  // namespace

// The history factory needs the finished container for its purge, so it is added after
// construction. The instance is never deleted, so its destructor doesn't run at exit; the wait
// connected to aboutToQuit does that work instead.
Services& Services::shared() {
  static Services* instance = [] {
    Wiring wiring;
    auto* services = new Services(makeMembers(wiring));
    services->m_.historyView = makeHistoryView(wiring, *services);
    return services;
  }();
  return *instance;
}

// Returns what open gives, or doesn't return: qFatal ends the process after logging the folder and
// the reason. The root serves only that message.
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
  // Later calls do nothing, so the handlers and the timer are set up once. The stored sign-in is
  // read before the poller starts, because the poller's hook asks AppState for it.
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
  // Tells only whether a token is stored, not whether the server still accepts it. The refresh
  // that follows can turn the flag off again through the account's signedOut hook.
  AppState::shared().setSignedIn(m_.tokenStore->read().has_value());
}

// The coroutine lambda takes the account as a parameter and captures nothing: captures would die
// with the temporary lambda at the end of the statement, while parameters live in the coroutine's
// frame. The task starts at once and goes on after its handle is dropped.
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
  // The timer fires on the main thread and only then hands the work to jobs_. The job holds a raw
  // pointer to the recogniser, which stays valid because the destructor waits for the jobs first.
  QTimer::singleShot(kOCRWarmUpDelayMs, this, [this] {
    shell::TextRecognition* ocr = m_.textRecognition.get();
    jobs_.run([ocr] { ocr->warmUpOCR(); }, Priority::Background);
  });
}

void Services::installNotificationDelegate() {
  m_.notifier->becomeDelegate();
}

void Services::startNotificationPoller() {
  m_.poller->start();
}

// The history opener is checked when its shortcut is pressed, so it can be set after this call;
// until then the shortcut does nothing.
void Services::installShortcutHandlers() {
  registerShortcutHandlers(globalShortcuts(),
                           ShortcutTargets{*m_.capture, *m_.recording, *m_.desktopCover, [this] {
                                             if (openHistoryWindow_) openHistoryWindow_();
                                           }});
}

void Services::resumeUploads() {
  m_.capture->resumePendingUploads();
}

// Its first tick comes a full day after the start, which is why startServices also purges once
// directly.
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
  // A variable that is set but unusable starts nothing either: "5" gives 5.0 seconds, while "5s"
  // or an empty value gives no number and returns below.
  if (!qEnvironmentVariableIsSet("ORVIXEL_RECORD_TEST")) return;
  const std::optional<double> seconds = parseSelfTestSeconds(qgetenv("ORVIXEL_RECORD_TEST"));
  if (!seconds) return;
  // The scripts that drive the self-test read its progress from standard output as it happens.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // As with the account refresh, the recorder and the length are parameters, so they stay in the
  // coroutine's frame while the recording runs.
  [](shell::RecordingController& recording, double length) -> QCoro::Task<> {
    co_await recording.runSelfTest(length);
  }(*m_.recording, *seconds);
}

// ---- Retention purge --------------------------------------------------------------------------

void Services::pruneLibrary() {
  // The library pointer and the retention period are read here, on the calling thread, so the job
  // uses neither this nor the defaults. A changed setting counts from the next purge on.
  shell::Library* library = m_.library.get();
  const int days = defaults().intValue(key::retentionDays);
  jobs_.run(
      [library, days] {
        try {
          // The current time is taken when the job runs, not when it was queued.
          const int pruned = library->purgeExpired(days, QDateTime::currentDateTime());
          if (pruned > 0) libraryLog().info(QStringLiteral("pruned %1 captures").arg(pruned));
        } catch (const std::exception& failure) {
          // The exception is caught inside the job, so a failed purge is only logged; the daily
          // timer tries again.
          libraryLog().error(QStringLiteral("prune failed: %1").arg(describeError(failure)));
        }
      },
      Priority::Utility);
}

}  // namespace orvixel
