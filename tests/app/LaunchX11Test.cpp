/*
 * Runs the built program as separate processes on a real X11 display and session bus. The fixture
 * gives each test its own settings folder, starts a first instance and waits until its bus name is
 * registered; later starts then find that instance, hand over and end. Results are read from
 * outside: the first instance's log, its stored defaults file, the window list and the tray host.
 * Defaults that must hold from the start have to be written before startFirst.
 */
#include "tests/support/AccessibleDesktop.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeTrayHost.h"
#include "tests/support/X11Probe.h"
#include "tests/support/XdoTool.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>

// The program as users start it: a running instance on the test desktop, and later starts that
// hand their URLs over to it.
namespace orvixel {
namespace {

constexpr const char* kBusName = "app.orvixel.Orvixel";

using test::eventually;
using test::TrayHost;
using test::xdotool;

class LaunchX11 : public testing::Test {
 protected:
  // Gives the program an environment of its own: private XDG folders keep the user's real settings
  // out of the tests, and xcb makes its windows reachable for xdotool and xprop.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    ASSERT_TRUE(home_.isValid());
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      environment_.insert(var, home_.filePath(var));
    // Removed in case the test runner has them set; the last test puts the first one back on
    // purpose.
    environment_.remove("XCTestConfigurationFilePath");
    environment_.remove("ORVIXEL_RECORD_TEST");
    environment_.insert("QT_QPA_PLATFORM", "xcb");
  }
  void TearDown() override {
    if (first_.state() != QProcess::NotRunning) {
      // Asks for a normal end first and kills only after 3 seconds.
      first_.terminate();
      if (!first_.waitForFinished(3000)) first_.kill();
      first_.waitForFinished(3000);
    }
    // The next test's startFirst waits for this same name, so a name still held by the old process
    // would make it go on too early.
    eventually([] { return !busNameOwned(); }, 3000);
  }

  static bool busNameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName);
  }
  void startFirst(const QStringList& arguments = {}) {
    first_.setProcessEnvironment(environment_);
    first_.start(ORVIXEL_BINARY, arguments);
    ASSERT_TRUE(first_.waitForStarted(5000));
    // The registered name is the sign that later starts can find this instance. A failed assertion
    // here leaves only this helper, not the calling test.
    ASSERT_TRUE(eventually(busNameOwned)) << output().toStdString();
  }
  // Starts the program again with `arguments`; its exit code, or -1 when it did not end at once.
  int startAgain(const QStringList& arguments) {
    QProcess second;
    second.setProcessEnvironment(environment_);
    second.start(ORVIXEL_BINARY, arguments);
    QElapsedTimer clock;
    clock.start();
    const bool ended = second.waitForFinished(15000);
    lastSecondMs_ = clock.elapsed();
    // A crash counts as -1 too, so 0 means that the second start ended by itself and reported
    // success.
    return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }
  QString output() {
    // Each read returns only what is new, so the text is gathered in log_ and later checks still
    // see earlier lines.
    log_ += QString::fromUtf8(first_.readAllStandardError());
    return log_;
  }
  bool logsEventually(const QString& text) {
    return eventually([&] { return output().contains(text); });
  }
  // Replaces the whole file, so keys that are not in `json` are lost. The file is closed, and so
  // written out, when the function returns.
  void writeUserDefaults(const QByteArray& json) {
    const QString folder = home_.filePath("XDG_CONFIG_HOME") + "/Orvixel";
    QDir().mkpath(folder);
    QFile file(folder + "/defaults.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
  }
  QJsonValue stored(const QString& key) const {
    QFile file(home_.filePath("XDG_CONFIG_HOME") + "/Orvixel/defaults.json");
    // A missing file gives null, and a missing key or unreadable JSON gives undefined. Neither
    // equals an expected value, so callers can simply poll until the program has written.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
  }
  static WId settingsWindow() {
    const QString found =
        test::xdotoolOutput({"search", "--onlyvisible", "--name", "Orvixel Settings"});
    // The tool prints one decimal id per line; the first is taken, and no output converts to 0,
    // which stands for no window.
    return found.section('\n', 0, 0).toULongLong();
  }
  // Listed by the window manager and not asking taskbars to leave it out.
  static bool inTaskbar(WId window) {
    // The window list prints ids in hexadecimal, so 4194311 has to be looked up as 0x400007.
    return test::xprop({"-root", "_NET_CLIENT_LIST"})
               .contains(QStringLiteral("0x%1").arg(window, 0, 16)) &&
           !test::windowState(window).contains("_NET_WM_STATE_SKIP_TASKBAR");
  }
  // Clicks the middle of the showing control of that accessible name, once one shows.
  static testing::AssertionResult clickOn(const QString& name) {
    test::AccessibleDesktop desktop;
    if (!desktop.connected()) return testing::AssertionFailure() << "no accessibility bus";
    std::optional<QRect> at;
    // The lambda keeps the rectangle it found in `at`, so it is set once this wait succeeds.
    if (!eventually([&] { return (at = desktop.showing(name)).has_value(); }))
      return testing::AssertionFailure() << name.toStdString() << " does not show";
    const QPoint middle = at->center();
    // The --sync makes the tool wait for the pointer to arrive before it clicks.
    return xdotool({"mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()),
                    "click", "1"});
  }
  static bool windowTitled(const QString& title) {
    return !test::xdotoolOutput({"search", "--onlyvisible", "--name", title}).isEmpty();
  }

  QTemporaryDir home_;
  QProcessEnvironment environment_;
  QProcess first_;
  QString log_;
  qint64 lastSecondMs_ = 0;
};

TEST_F(LaunchX11, StartsOwnsItsBusNameAndShowsTheTrayItem) {
  TrayHost host;
  host.start();
  // The tray host has to be ready before the program starts and looks for one.
  ASSERT_TRUE(eventually([&] { return host.ready.load(); }));
  startFirst();
  EXPECT_TRUE(eventually([&] { return !host.watcher.load()->items().isEmpty(); }))
      << output().toStdString();
}

TEST_F(LaunchX11, WithTheIconSwitchedOffNoTrayItemAppearsButUrlsStillArrive) {
  TrayHost host;
  host.start();
  ASSERT_TRUE(eventually([&] { return host.ready.load(); }));
  writeUserDefaults(R"({"showMenuBarIcon": false})");
  startFirst();
  EXPECT_EQ(startAgain({"orvixel://capture-area"}), 0);
  EXPECT_TRUE(logsEventually("orvixel://capture-area ignored: the URL scheme API is off"));
  // Checked only after the URL was logged, when the program is known to be running; right after
  // the start an empty list would prove little.
  EXPECT_TRUE(host.watcher.load()->items().isEmpty());
}

TEST_F(LaunchX11, LaterStartsHandTheirUrlsOverAndTheApiSwitchGatesThem) {
  startFirst();
  EXPECT_EQ(startAgain({"orvixel://open-settings"}), 0);
  // It hands over and ends without waiting out a bus timeout (25 s); the bound leaves room for
  // a slow start, as under the address sanitizer.
  EXPECT_LT(lastSecondMs_, 10000);
  EXPECT_TRUE(logsEventually("orvixel://open-settings ignored: the URL scheme API is off"));
  // The log line above shows that the URL was already handled, so a missing window is not just a
  // late one.
  EXPECT_FALSE(windowTitled("Orvixel Settings"));

  writeUserDefaults(R"({"urlSchemeAPI": true})");
  QTest::qWait(500);  // the running instance re-reads the changed file
  // The log keeps the earlier refusal, so the test compares counts instead of looking for the
  // text.
  const int ignoredBefore = output().count("ignored: the URL scheme API is off");
  EXPECT_EQ(startAgain({"orvixel://open-settings"}), 0);
  EXPECT_TRUE(eventually([] { return windowTitled("Orvixel Settings"); }))
      << output().toStdString();
  EXPECT_EQ(output().count("ignored: the URL scheme API is off"), ignoredBefore);
}

TEST_F(LaunchX11, AReplacingStartTakesOverAndTheFirstQuitsCleanly) {
  startFirst();
  QProcess second;
  second.setProcessEnvironment(environment_);
  second.start(ORVIXEL_BINARY, {"--replace"});
  ASSERT_TRUE(second.waitForStarted(5000));
  // The first instance tears down its key grabs and X resources while its display connection
  // is still open; a crash or a sanitizer report would end it otherwise.
  EXPECT_TRUE(first_.waitForFinished(10'000)) << output().toStdString();
  EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first_.exitCode(), 0) << output().toStdString();
  // The first process has ended, so the name must now belong to the second.
  EXPECT_TRUE(eventually(busNameOwned));
  EXPECT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().toStdString();
  // TearDown looks after first_ only, so this process has to be ended here.
  second.terminate();
  if (!second.waitForFinished(5000)) second.kill();
}

TEST_F(LaunchX11, UrlsOnTheFirstStartsCommandLineRunAfterLaunch) {
  // One URL has an extra path and query, one has a foreign scheme and one is plain. The log must
  // name the first without its extras and not mention the second.
  startFirst({"orvixel://capture-area/x?y", "mailto:someone", "orvixel://open-settings"});
  // Waiting for the last URL means that the earlier ones were dealt with, so the next two checks
  // need no wait.
  EXPECT_TRUE(logsEventually("orvixel://open-settings ignored: the URL scheme API is off"));
  EXPECT_TRUE(output().contains("orvixel://capture-area ignored: the URL scheme API is off"));
  EXPECT_FALSE(output().contains("mailto"));
}

TEST_F(LaunchX11, AStartWithoutUrlsOpensTheSettingsWhenNoWindowIsShown) {
  startFirst();
  EXPECT_EQ(startAgain({}), 0);
  EXPECT_TRUE(eventually([] { return windowTitled("Orvixel Settings"); }))
      << output().toStdString();
}

// A user's round through the settings window: opened by URL and by a second start, in the
// taskbar only while open, and what was changed in it still stored after a restart.
TEST_F(LaunchX11, TheSettingsWindowDrivenFromOutsideKeepsItsChangesAcrossARestart) {
  writeUserDefaults(R"({"urlSchemeAPI": true})");
  // Its controls are found the way assistive tools find them.
  environment_.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  startFirst();
  EXPECT_EQ(startAgain({"orvixel://open-settings"}), 0);
  WId window = 0;
  ASSERT_TRUE(eventually([&] { return (window = settingsWindow()) != 0; }))
      << output().toStdString();
  EXPECT_TRUE(eventually([&] { return inTaskbar(window); }));

  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
  // The keyboard works before any click.
  ASSERT_TRUE(xdotool({"key", "ctrl+Tab"}));
  EXPECT_TRUE(eventually([&] { return stored("settingsTab") == QJsonValue("wallpaper"); }));
  ASSERT_TRUE(xdotool({"key", "ctrl+shift+Tab"}));
  EXPECT_TRUE(eventually([&] { return stored("settingsTab") == QJsonValue("general"); }));
  ASSERT_TRUE(clickOn("Play sounds"));
  // The one switch must change both stored keys.
  EXPECT_TRUE(eventually([&] {
    return stored("captureSound") == QJsonValue(false) && stored("playSounds") == QJsonValue(false);
  }));
  // Two steps from the general tab: past wallpaper to shortcuts.
  ASSERT_TRUE(xdotool({"key", "ctrl+Tab", "ctrl+Tab"}));
  EXPECT_TRUE(eventually([&] { return stored("settingsTab") == QJsonValue("shortcuts"); }));
  ASSERT_TRUE(clickOn("Toggle Desktop Icons:"));  // its recorder
  ASSERT_TRUE(xdotool({"key", "ctrl+alt+shift+k"}));
  EXPECT_TRUE(eventually(
      [&] { return stored("shortcut.toggleDesktopIcons") == QJsonValue("Ctrl+Alt+Shift+K"); }));

  // Closing the window must not end the program: the next start still exits with 0 and brings the
  // window back.
  ASSERT_TRUE(xdotool({"key", "alt+F4"}));
  EXPECT_TRUE(eventually([&] { return !inTaskbar(window) && settingsWindow() == 0; }));
  EXPECT_EQ(startAgain({}), 0);
  ASSERT_TRUE(eventually([&] { return (window = settingsWindow()) != 0; }));
  EXPECT_TRUE(eventually([&] { return inTaskbar(window); }));
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
  ASSERT_TRUE(xdotool({"key", "alt+F4"}));
  EXPECT_TRUE(eventually([&] { return !inTaskbar(window) && settingsWindow() == 0; }));

  first_.terminate();
  ASSERT_TRUE(first_.waitForFinished(10000));
  // Without this wait startFirst could take the old registration for the new instance.
  ASSERT_TRUE(eventually([] { return !busNameOwned(); }));
  startFirst();
  EXPECT_EQ(startAgain({}), 0);
  EXPECT_TRUE(eventually([] { return settingsWindow() != 0; })) << output().toStdString();
  // Read after the new instance has opened its window, so this also shows that starting up does
  // not reset the stored values.
  EXPECT_EQ(stored("captureSound"), QJsonValue(false));
  EXPECT_EQ(stored("playSounds"), QJsonValue(false));
  EXPECT_EQ(stored("settingsTab"), QJsonValue("shortcuts"));
  EXPECT_EQ(stored("shortcut.toggleDesktopIcons"), QJsonValue("Ctrl+Alt+Shift+K"));
}

TEST_F(LaunchX11, UnderATestHostOnlyTheDefaultsAreRegistered) {
  environment_.insert("XCTestConfigurationFilePath", "");
  startFirst();
  // A fixed wait, because the test looks for a message that must not appear and there is nothing
  // to poll for.
  QTest::qWait(700);
  EXPECT_FALSE(output().contains("not available in this build")) << output().toStdString();
  EXPECT_EQ(first_.state(), QProcess::Running);
}

}  // namespace
}  // namespace orvixel
