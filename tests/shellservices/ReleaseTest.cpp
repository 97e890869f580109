/*
 * Checks three parts of release support: removing the home path from crash events, switching crash
 * reporting and release services on by configuration, and the alerts that accompany updates. The
 * first works on a plain event and compares it field by field. The second swaps the process-wide
 * info and defaults for memory versions and puts the old ones back at the end. The update tests
 * call the alert hooks by hand, as the updater would, and watch its headers, a message box or a
 * signal.
 */
#include "Orvixel/app/Release.h"

#include "platform/crash/CrashReporter.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/info/Info.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(ScrubHomePath, ReplacesTheHomePathInMessageExceptionValuesAndBreadcrumbsOnly) {
  const QString home = "/home/name";
  CrashEvent event = CrashEvent::make("error");
  // The path is put in the parameters as well as the text, to show that scrubbing leaves no copy
  // of it there.
  event.message = CrashMessage{"saved /home/name/Desktop/x.png", {"/home/name/secret"}};
  event.exceptions.push_back(
      {"/home/name/Type", "cannot read /home/name/Desktop/x.png", {"/home/name/lib.so(f+0x1)"}});
  // The path sits in the category too, which must survive. In the message it is only the start of
  // "name2", so the plain text replacement gives "~2".
  event.breadcrumbs.push_back({QDateTime(), "/home/name", "opened /home/name2/a.png"});
  // A breadcrumb without a message must not gain an empty one.
  event.breadcrumbs.push_back({QDateTime(), "capture", std::nullopt});
  event.release = "/home/name";

  scrubHomePath(event, home);
  EXPECT_EQ(event.message->formatted, "saved ~/Desktop/x.png");
  EXPECT_TRUE(event.message->parameters.isEmpty());  // a new message: the old parts are gone
  EXPECT_EQ(event.exceptions[0].value, "cannot read ~/Desktop/x.png");
  EXPECT_EQ(event.breadcrumbs[0].message, "opened ~2/a.png");  // literal, also inside names
  EXPECT_FALSE(event.breadcrumbs[1].message.has_value());
  // Everything else stays as it was.
  EXPECT_EQ(event.exceptions[0].type, "/home/name/Type");
  EXPECT_EQ(event.exceptions[0].frames, QStringList{"/home/name/lib.so(f+0x1)"});
  EXPECT_EQ(event.breadcrumbs[0].category, "/home/name");
  EXPECT_EQ(event.release, "/home/name");

  CrashEvent plain = CrashEvent::make("error");
  scrubHomePath(plain, home);  // no message stays no message
  EXPECT_FALSE(plain.message.has_value());
}

TEST(CrashReporting, StartsOnlyWithAnEndpointAndOnce) {
  auto previous = setInfo(std::make_unique<MemoryInfo>());
  setCrashReporting(true);
  EXPECT_FALSE(CrashReporter::isRunning());  // no endpoint: stays off, whatever the setting

  // This drops the empty info; "previous" still holds the one from before the test, to be restored
  // at the end.
  setInfo(std::make_unique<MemoryInfo>(
      QMap<QString, QString>{{"OrvixelCrashEndpoint", "https://crash.example/events"}}));
  setCrashReporting(true);
  EXPECT_TRUE(CrashReporter::isRunning());
  // Repeating a call in the same direction is allowed and changes nothing, both for on and for off
  // below.
  setCrashReporting(true);
  EXPECT_TRUE(CrashReporter::isRunning());
  setCrashReporting(false);
  EXPECT_FALSE(CrashReporter::isRunning());
  setCrashReporting(false);
  EXPECT_FALSE(CrashReporter::isRunning());
  setInfo(std::move(previous));
}

TEST(ReleaseServices, StartWithoutAnUpdateFeedNeverReadsTheApiURL) {
  // An unusable API URL stops the program at its first read; without a feed nothing at start
  // may read it.
  auto previousInfo = setInfo(std::make_unique<MemoryInfo>(
      QMap<QString, QString>{{"OrvixelAPIURL", "not a url"}, {"OrvixelVersion", "1.0"}}));
  auto previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
  startReleaseServices();
  // The info names an API URL and a version but no update feed, so no updater is made.
  EXPECT_EQ(updater(), nullptr);
  setDefaults(std::move(previousDefaults));
  setInfo(std::move(previousInfo));
}

class UpdateAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    QDir().mkpath(temp.filePath("Orvixel/bin"));
    auto config = UpdaterConfig::make("https://api.orvixel.example/updates.xml",
                                      QString::fromLatin1(QByteArray(32, 'k').toBase64()), "1.0",
                                      temp.filePath("Orvixel"), temp.filePath("cache"),
                                      "api.orvixel.example");
    // make can refuse its input, so the result is checked before it is dereferenced. A failed
    // assertion in SetUp also keeps the test body from running.
    ASSERT_TRUE(config);
    updater = std::make_unique<Updater>(*config, &alerts, nullptr, store);
  }

  QTemporaryDir temp;
  MemoryDefaults store;
  std::optional<QString> token;
  // The token is read through the lambda at each request, so a test can sign in or out after the
  // alerts exist.
  UpdateAlerts alerts{[this] { return token; }};
  // It is given the alerts and the store, so it is declared after them and destroyed first.
  std::unique_ptr<Updater> updater;
  UpdateItem item{"Orvixel 2.1", QVersionNumber(2, 1), "2.1", QUrl("https://x/a"), 1, {}};
};

TEST_F(UpdateAlertsTest, FeedRequestsCarryTheTokenOnlyWhileOneIsStored) {
  token = "abc123";
  alerts.feedRequestWillStart(*updater);
  EXPECT_EQ(updater->httpHeaders(),
            (QMap<QByteArray, QByteArray>{{"Authorization", "Bearer abc123"}}));
  token.reset();  // signed out
  alerts.feedRequestWillStart(*updater);
  // The header must be taken away again, not left over from the earlier request.
  EXPECT_TRUE(updater->httpHeaders().isEmpty());
}

TEST_F(UpdateAlertsTest, ReadyAlertInstallsAtOnceOnlyWithRestartNow) {
  // Both answers run on the same alerts object, so the second round also shows that a dismissed
  // alert does not block the next one.
  for (const char* button : {"Later", "Restart Now"}) {
    int installs = 0;
    EXPECT_TRUE(alerts.willInstallUpdateOnQuit(item, [&] { ++installs; }));
    // The box is awaited for up to a second rather than expected as soon as the call returns; the
    // wait keeps the event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.readyAlert() != nullptr; }, 1000));
    QMessageBox* box = alerts.readyAlert();
    EXPECT_EQ(box->text(), "Orvixel 2.1 is ready");
    EXPECT_EQ(box->informativeText(),
              "Restart now to update, or it installs the next time you quit Orvixel.");
    QStringList titles;
    for (auto* b : box->buttons()) titles << b->text();
    EXPECT_TRUE(titles.contains("Restart Now") && titles.contains("Later"));
    for (auto* b : box->buttons())
      if (b->text() == QLatin1String(button)) b->click();
    // Waits until the alert is gone, as the next round would otherwise find the old box at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.readyAlert() == nullptr; }, 1000));
    EXPECT_EQ(installs, QLatin1String(button) == QLatin1String("Restart Now") ? 1 : 0) << button;
  }
}

TEST_F(UpdateAlertsTest, ScheduledUpdatesBringTheProgramForward) {
  QSignalSpy activated(&alerts, &UpdateAlerts::activated);
  // Item and receiver are the same in both calls, so the flag alone decides: true leaves the
  // program where it is, false sends one activation.
  alerts.willShowUpdate(item, true);
  EXPECT_EQ(activated.count(), 0);
  alerts.willShowUpdate(item, false);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_TRUE(alerts.supportsGentleScheduledUpdateReminders());
  EXPECT_TRUE(alerts.shouldHandleScheduledUpdate(item, false));
}

}  // namespace
}  // namespace orvixel
