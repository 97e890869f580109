/*
 * Tests the start-up, background work and shutdown of the Services container with fakes as its
 * members. The fixture swaps the global defaults, shortcuts and permissions; make then builds a
 * container that owns the fakes, while the fixture keeps raw pointers for steering and inspecting
 * them. Fakes whose order matters write to one shared call log, the others keep flags or counters.
 * The library purge and the recogniser warm-up finish some time after startServices returns, so
 * tests wait for them by turning the event loop before reading their results.
 */
#include "Orvixel/app/AppState.h"
#include "Orvixel/app/PermissionWindow.h"
#include "Orvixel/app/Services.h"
#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"
#include "platform/input/GlobalShortcuts.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/WindowPresenter.h"
#include "tests/shellservices/ShellFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace orvixel {
namespace {

using test::CallLog;

class FakeEngine : public shell::CaptureEngine {
 public:
  explicit FakeEngine(CallLog& log) : log_(log) {}
  void start() override { log_.add("engine.start"); }

 private:
  CallLog& log_;
};

// Counts purges; answers with `result` or throws `failure`.
class FakeLibrary : public shell::Library {
 public:
  int purgeExpired(int days, const QDateTime&) override {
    // The days are stored before the count goes up, so a test that has seen the new count also
    // sees the matching days. Both are recorded before the throw, so a failing purge is counted
    // too.
    lastDays = days;
    ++purges;
    if (!failure.isEmpty()) throw Error(failure);
    return result;
  }
  // Atomic because the purge writes it in the background while the test polls it.
  std::atomic<int> purges = 0;
  std::atomic<int> lastDays = -1;
  // Plain, like the failure text, so a test sets both before it starts the purge that reads them.
  int result = 0;
  QString failure;
};

class FakeRecording : public test::FakeRecordingController {
 public:
  using FakeRecordingController::FakeRecordingController;
  QCoro::Task<> runSelfTest(double seconds) override {
    selfTests << seconds;
    co_return;
  }
  QList<double> selfTests;
};

class FakeTokens : public shell::TokenStore {
 public:
  std::optional<QString> read() const override { return token; }
  // No value means signed out, which is the state unless a test sets one. An empty string is still
  // a value.
  std::optional<QString> token;
};

class FakeAccount : public shell::Account {
 public:
  explicit FakeAccount(CallLog& log) : log_(log) {}
  QCoro::Task<> refreshAccount() override {
    log_.add("refreshAccount");
    co_return;
  }

 private:
  CallLog& log_;
};

class FakeNotifier : public shell::Notifier {
 public:
  explicit FakeNotifier(CallLog& log) : log_(log) {}
  void becomeDelegate() override { log_.add("notifier.becomeDelegate"); }

 private:
  CallLog& log_;
};

class FakePoller : public shell::NotificationPoller {
 public:
  explicit FakePoller(CallLog& log) : log_(log) {}
  void start() override { log_.add("poller.start"); }

 private:
  CallLog& log_;
};

class FakeOCR : public shell::TextRecognition {
 public:
  // The shared value tells three cases apart: -1 while the fake lives, 0 if it was destroyed
  // before a warm-up finished, 1 if one had finished.
  ~FakeOCR() override { *warmUpsAtDestruction = warmUps.load(); }
  void warmUpOCR() override {
    // Raised before the sleep, so a test can act in the middle of a warm-up; the count rises only
    // after the delay.
    started = true;
    std::this_thread::sleep_for(delay);
    ++warmUps;
  }
  std::atomic<bool> started = false;
  std::atomic<int> warmUps = 0;
  std::chrono::milliseconds delay{0};
  // Outlives the fake: how many warm-ups had finished when it was destroyed.
  std::shared_ptr<std::atomic<int>> warmUpsAtDestruction = std::make_shared<std::atomic<int>>(-1);
};

class FakeUploadsCapture : public test::FakeCaptureController {
 public:
  using FakeCaptureController::FakeCaptureController;
  // Kept out of the call log, so the ordered list in the start-up test says nothing about when
  // this step runs.
  void resumePendingUploads() override { resumed = true; }
  bool resumed = false;
};

class ServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    auto grabber = std::make_unique<FakeKeyGrabber>();
    // Built on the store that defaults() returns at this moment, so the memory store has to be
    // installed first.
    previousShortcuts_ =
        setGlobalShortcuts(std::make_unique<GlobalShortcuts>(std::move(grabber), defaults()));
    auto perms = std::make_unique<FakePermissions>();
    permissions_ = perms.get();
    previousPermissions_ = setPermissions(std::move(perms));
    // AppState is shared by the whole process. A flag left true by an earlier test would let a
    // later check pass without startServices having set it.
    AppState::shared().setSignedIn(false);
    AppState::shared().setHasScreenPermission(false);
    // A value inherited from the environment would start a self-test in tests that expect none.
    qunsetenv("ORVIXEL_RECORD_TEST");
  }
  void TearDown() override {
    qunsetenv("ORVIXEL_RECORD_TEST");
    // The presenter is shared too, so a permission window opened by one test would otherwise stay
    // visible during the next.
    if (QWidget* w = WindowPresenter::instance().window(kPermissionWindowId)) w->hide();
    // Undone in reverse order of SetUp: the shortcuts built on the memory store are replaced while
    // that store still exists.
    setPermissions(std::move(previousPermissions_));
    setGlobalShortcuts(std::move(previousShortcuts_));
    setDefaults(std::move(previousDefaults_));
  }

  // Each raw pointer is taken before its unique_ptr moves into the members, and it is good only as
  // long as the returned container lives. A second call points the fixture at the new fakes, while
  // the call log keeps growing.
  std::unique_ptr<Services> make() {
    Services::Members m;
    m.engine = std::make_unique<FakeEngine>(calls);
    auto lib = std::make_unique<FakeLibrary>();
    library = lib.get();
    m.library = std::move(lib);
    auto cap = std::make_unique<FakeUploadsCapture>(calls);
    capture = cap.get();
    m.capture = std::move(cap);
    auto rec = std::make_unique<FakeRecording>(calls);
    recording = rec.get();
    m.recording = std::move(rec);
    m.desktopCover = std::make_unique<test::FakeDesktopCover>(calls);
    auto tok = std::make_unique<FakeTokens>();
    tokens = tok.get();
    m.tokenStore = std::move(tok);
    m.account = std::make_unique<FakeAccount>(calls);
    m.notifier = std::make_unique<FakeNotifier>(calls);
    m.poller = std::make_unique<FakePoller>(calls);
    auto ocr = std::make_unique<FakeOCR>();
    // The local unique_ptr hides the fixture member of the same name, so this-> is needed to reach
    // the member.
    this->ocr = ocr.get();
    m.textRecognition = std::move(ocr);
    return std::make_unique<Services>(std::move(m));
  }
  // The purge runs in the background over the fake library; a test waits for it before the
  // container and its fakes go away.
  bool purged(int count) {
    // The count is the total since the fake library was made, not since the last wait, so
    // successive purges in one test wait for 1, 2 and 3.
    return QTest::qWaitFor([&] { return library->purges >= count; }, 2000);
  }

  // The fakes hold references to this log. As a fixture member it outlives the container, which
  // each test keeps in a local variable.
  CallLog calls;
  FakeLibrary* library = nullptr;
  FakeUploadsCapture* capture = nullptr;
  FakeRecording* recording = nullptr;
  FakeTokens* tokens = nullptr;
  FakeOCR* ocr = nullptr;
  FakePermissions* permissions_ = nullptr;
  std::unique_ptr<Defaults> previousDefaults_;
  std::unique_ptr<GlobalShortcuts> previousShortcuts_;
  std::unique_ptr<Permissions> previousPermissions_;
};

TEST_F(ServicesTest, StartUpRunsEveryStepInOrder) {
  auto services = make();
  tokens->token = QString("");  // any stored text counts, even an empty one
  EXPECT_EQ(services->pruneTimer(), nullptr);
  services->startServices();

  EXPECT_EQ(calls.calls, QStringList({"refreshAccount", "engine.start", "notifier.becomeDelegate",
                                      "poller.start"}));
  EXPECT_TRUE(AppState::shared().signedIn());
  // SetUp cleared this flag, so true shows that start-up asked the fake permissions, which grant
  // access unless a test revokes it. For the same reason no permission window exists further down.
  EXPECT_TRUE(AppState::shared().hasScreenPermission());
  EXPECT_TRUE(capture->resumed);
  EXPECT_TRUE(globalShortcuts().combination(shortcut::captureArea()).has_value());
  EXPECT_TRUE(globalShortcuts().isRegistered(shortcut::captureArea()));
  ASSERT_NE(services->pruneTimer(), nullptr);
  // One day in milliseconds: 24 * 60 * 60 * 1000.
  EXPECT_EQ(services->pruneTimer()->interval(), 86'400'000);
  EXPECT_TRUE(services->pruneTimer()->isActive());
  EXPECT_TRUE(purged(1));
  // The registered default of retentionDays, since the test stored no value of its own.
  EXPECT_EQ(library->lastDays, 30);
  // The recogniser warms up once start-up has settled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ocr->warmUps == 1; }, 5000));
  EXPECT_EQ(WindowPresenter::instance().window(kPermissionWindowId), nullptr);
  EXPECT_TRUE(recording->selfTests.isEmpty());

  // A second call starts nothing again.
  services->startServices();
  EXPECT_EQ(calls.calls.size(), 4);
}

TEST_F(ServicesTest, WithoutTokenOrAccessTheFlagsStayFalseAndThePermissionWindowOpens) {
  permissions_->setGranted(Permission::ScreenRecording, false);
  auto services = make();
  services->startServices();
  EXPECT_FALSE(AppState::shared().signedIn());
  EXPECT_FALSE(AppState::shared().hasScreenPermission());
  // The account refresh does not depend on a stored token.
  EXPECT_TRUE(calls.calls.contains("refreshAccount"));
  QWidget* window = WindowPresenter::instance().window(kPermissionWindowId);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("Orvixel needs Screen Recording"));
  EXPECT_TRUE(capture->resumed);  // everything else still starts
  EXPECT_TRUE(purged(1));
}

TEST_F(ServicesTest, DestructionWaitsForBackgroundWorkOnTheMembers) {
  auto services = make();
  ocr->delay = std::chrono::milliseconds(150);
  // Copied now because the fake, and with it the ocr pointer, is gone after the reset.
  const auto seen = ocr->warmUpsAtDestruction;
  services->startServices();
  // Returns once the warm-up has begun its 150 ms sleep, so the reset falls inside it. A
  // destructor that did not wait would leave 0 in the shared value instead of 1.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ocr->started.load(); }, 5000));
  services.reset();
  EXPECT_EQ(seen->load(), 1);
}

TEST_F(ServicesTest, SelfTestStartsOnlyForAValidNumber) {
  struct Case {
    const char* value;
    QList<double> started;
  };
  // The whole text has to be a finite number: a unit, a leading space, empty text, inf and nan
  // start nothing. A negative number is passed on as it is. Each round builds a new container, so
  // the recorded list starts empty.
  for (const Case& c : {Case{"5", {5.0}}, Case{"0.5", {0.5}}, Case{"-1", {-1.0}}, Case{"5s", {}},
                        Case{" 5", {}}, Case{"", {}}, Case{"inf", {}}, Case{"nan", {}}}) {
    qputenv("ORVIXEL_RECORD_TEST", c.value);
    auto services = make();
    services->startServices();
    EXPECT_EQ(recording->selfTests, c.started) << c.value;
    ASSERT_TRUE(purged(1));  // the fakes go with the container
  }
}

TEST_F(ServicesTest, PurgeLogsOnlyWhenItRemovedSomethingOrFailed) {
  auto services = make();
  {
    // Each block captures its own log, so the "pruned 3 captures" line cannot disturb the later
    // check that no such line appears.
    test::LogCapture log;
    library->result = 3;
    services->pruneLibrary();
    ASSERT_TRUE(purged(1));
    // The fake counts the purge before the call returns, and the log line comes after that, so the
    // line needs a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("pruned 3 captures"); }, 2000));
    EXPECT_EQ(log.lines().back().category, QString("library"));
  }
  {
    test::LogCapture log;
    library->result = 0;
    defaults().setValue(key::retentionDays, 0);
    services->pruneLibrary();
    ASSERT_TRUE(purged(2));
    // A missing line cannot be waited for, so this leaves 50 ms for a late one to turn up.
    QTest::qWait(50);
    EXPECT_EQ(library->lastDays, 0);
    EXPECT_FALSE(log.contains("pruned"));
  }
  {
    test::LogCapture log;
    library->failure = "disk I/O error";
    defaults().setValue(key::retentionDays, QString("seven"));
    services->pruneLibrary();
    ASSERT_TRUE(purged(3));
    EXPECT_EQ(library->lastDays, 0);  // a non-numeric value reads as 0
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return log.contains("prune failed: disk I/O error"); }, 2000));
    EXPECT_EQ(log.lines().back().level, LogLevel::Error);
  }
}

TEST(ServicesDeathTest, ALibraryThatCannotBeOpenedStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(openLibraryOrStop("/data/Orvixel",
                                 []() -> std::unique_ptr<shell::Library> {
                                   // A body that only throws would have its return type deduced as
                                   // void, so the lambda spells the type out.
                                   throw Error("database disk image is malformed");
                                 }),
               "Orvixel can't open its library at /data/Orvixel: database disk image is malformed");
  EXPECT_NE(openLibraryOrStop("/x", [] { return std::make_unique<shell::UnavailableLibrary>(); }),
            nullptr);
}

}  // namespace
}  // namespace orvixel
