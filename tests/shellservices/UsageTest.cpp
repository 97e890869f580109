/*
 * Tests how Usage counts events per local day, keeps the counts in the defaults store and posts
 * finished days to the stats endpoint. The fixture swaps in memory-backed defaults and app info,
 * points the API URL at one shared stub server and freezes the clock, so 10 March 2024 is today
 * throughout. Its tests record events or write day counts straight into the store, and those about
 * sending run a flush to its end and check the requests received and the days left. The last two
 * tests need no fixture and check the day key and the OS version text.
 */
#include "Orvixel/core/Usage.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/info/Info.h"
#include "tests/support/RunTask.h"
#include "tests/support/StubHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orvixel {
namespace {

using test::StubHttpServer;

// The API base URL is fixed for the process at its first use, so one server serves every test.
StubHttpServer& server() {
  // Never deleted, so it stays valid until the process ends.
  static StubHttpServer* instance = new StubHttpServer();
  return *instance;
}

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server outlives each test, so the status, hold and requests left by the one before are
    // reset here first.
    server().clear();
    server().setStatus(202);
    server().setHold(false);
    auto store = std::make_unique<MemoryDefaults>();
    // Registered as a default rather than set, so recording is on until a test stores false over
    // it.
    store->registerDefaults({{QStringLiteral("usageStats"), true}});
    // The replaced object is kept so that TearDown can hand it back; the same goes for the app
    // info.
    previous_ = setDefaults(std::move(store));
    previousInfo_ = setInfo(std::make_unique<MemoryInfo>(
        QMap<QString, QString>{{QStringLiteral("OrvixelVersion"), QStringLiteral("1.4.2")},
                               {QStringLiteral("OrvixelAPIURL"), server().url().toString()}}));
    Usage::setClockForTesting([] { return kNow; });
  }
  void TearDown() override {
    Usage::setClockForTesting({});
    setDefaults(std::move(previous_));
    setInfo(std::move(previousInfo_));
  }

  // Replaces the whole stored value, bypassing record(), so a test can have counts for days other
  // than the frozen today.
  static void storeDays(const QStringList& days) {
    QVariantMap counts;
    for (const auto& day : days) counts.insert(day, QVariantMap{{"capture_area", 2}});
    defaults().setValue(Usage::countsKey, counts);
  }
  static QStringList storedDays() { return Usage::readCounts().keys(); }

  // No zone is given, so this is local noon, and its day key is 2024-03-10 in whatever zone the
  // machine runs.
  static inline const QDateTime kNow = QDateTime(QDate(2024, 3, 10), QTime(12, 0));
  std::unique_ptr<Defaults> previous_;
  std::unique_ptr<Info> previousInfo_;
};

TEST_F(UsageTest, RecordCountsUnderTodayOnlyWhileOn) {
  Usage::record(UsageEvent::captureArea);
  Usage::record(UsageEvent::captureArea);
  Usage::record(UsageEvent::inlineAnnotate);
  const auto counts = Usage::readCounts();
  ASSERT_EQ(counts.keys(), QStringList{"2024-03-10"});
  EXPECT_EQ(counts["2024-03-10"]["capture_area"], 2);
  EXPECT_EQ(counts["2024-03-10"]["inline_annotate"], 1);

  // Switching off stops new counts but leaves the stored ones: the count stays 2, not 3 and not
  // gone.
  defaults().setValue("usageStats", false);
  Usage::record(UsageEvent::captureArea);
  EXPECT_EQ(Usage::readCounts()["2024-03-10"]["capture_area"], 2);
}

// The store (and with it the synced defaults file) is written after the command has started,
// not on its way; reads see the count at once all the same.
TEST_F(UsageTest, ACountReachesTheStoreAMomentLaterAndIsReadAtOnce) {
  Usage::record(UsageEvent::captureArea);
  Usage::record(UsageEvent::captureArea);
  // No event loop has run since the two calls, so a delayed write cannot have happened yet.
  EXPECT_FALSE(defaults().value(Usage::countsKey).isValid());
  EXPECT_TRUE(QTest::qWaitFor([] { return defaults().value(Usage::countsKey).isValid(); }, 5000));
  EXPECT_EQ(Usage::readCounts()["2024-03-10"]["capture_area"], 2);

  Usage::record(UsageEvent::upload);
  EXPECT_EQ(Usage::readCounts()["2024-03-10"]["upload"], 1);
  // The loop has not run since the upload was recorded, so it is the read just above that must
  // have brought the pending count into the store.
  EXPECT_EQ(defaults().value(Usage::countsKey).toMap()["2024-03-10"].toMap()["upload"], 1);
}

TEST_F(UsageTest, StoredValueOfAnotherShapeReadsAsEmptyAndIsReplaced) {
  // Wrong at three depths: the value is no map, a day holds a number instead of a map, and an
  // event's count is text.
  for (const QVariant& bad :
       {QVariant(QStringLiteral("junk")), QVariant(QVariantMap{{"2024-01-01", 3}}),
        QVariant(QVariantMap{{"2024-01-01", QVariantMap{{"x", "y"}}}})}) {
    defaults().setValue(Usage::countsKey, bad);
    EXPECT_TRUE(Usage::readCounts().isEmpty());
    test::runTask(Usage::flushNow());
    EXPECT_TRUE(server().requests().isEmpty());
    Usage::record(UsageEvent::upload);
    // The malformed 2024-01-01 entry must not survive beside the new day.
    EXPECT_EQ(storedDays(), QStringList{"2024-03-10"});
  }
}

TEST_F(UsageTest, NothingCompletedMeansNoRequestAndNoInstallId) {
  storeDays({"2024-03-10"});
  QVariantMap counts = defaults().value(Usage::countsKey).toMap();
  counts.insert("2024-03-01", QVariantMap());  // an empty day is neither sent nor removed
  defaults().setValue(Usage::countsKey, counts);

  test::runTask(Usage::flushNow());
  EXPECT_TRUE(server().requests().isEmpty());
  // The install id is made only once there is something to send, so a flush without finished days
  // leaves no trace of one.
  EXPECT_FALSE(defaults().value(Usage::installIdKey).isValid());
  EXPECT_EQ(storedDays(), QStringList({"2024-03-01", "2024-03-10"}));
}

TEST_F(UsageTest, SendsTheNewest31CompletedDaysOldestFirst) {
  QStringList days;
  // The 40 days run from 20 January to 28 February, all before today. With 31 to a request,
  // indexes 9 to 39 go first and 0 to 8 wait for the second flush.
  for (int i = 0; i < 40; ++i) days << QDate(2024, 1, 20).addDays(i).toString(Qt::ISODate);
  days << "2024-03-10";  // today, never sent
  storeDays(days);

  test::runTask(Usage::flushNow());
  ASSERT_EQ(server().requests().size(), 1);
  const auto& request = server().requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/stats");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_FALSE(request.headers.contains("authorization"));

  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  // QJsonObject gives its keys sorted, so this list also proves that no other field is sent.
  EXPECT_EQ(body.keys(), QStringList({"appVersion", "days", "installId", "osVersion"}));
  EXPECT_EQ(body["appVersion"].toString(), "1.4.2");
  const QString installId = body["installId"].toString();
  // A UUID without braces has this length: 32 hex digits and 4 hyphens.
  EXPECT_EQ(installId.size(), 36);
  EXPECT_EQ(installId, installId.toLower());
  EXPECT_EQ(installId, defaults().stringValue(Usage::installIdKey));
  const QJsonArray sent = body["days"].toArray();
  ASSERT_EQ(sent.size(), 31);
  EXPECT_EQ(sent.first()["day"].toString(), days[9]);
  EXPECT_EQ(sent.last()["day"].toString(), days[39]);
  EXPECT_EQ(sent.first()["counts"].toObject(), (QJsonObject{{"capture_area", 2}}));

  // 202: the sent days leave; the 9 oldest and today remain and go next time.
  EXPECT_EQ(storedDays().size(), 10);
  test::runTask(Usage::flushNow());
  ASSERT_EQ(server().requests().size(), 2);
  const QJsonObject second = QJsonDocument::fromJson(server().requests()[1].body).object();
  EXPECT_EQ(second["days"].toArray().size(), 9);
  EXPECT_EQ(second["installId"].toString(), installId);
  EXPECT_EQ(storedDays(), QStringList{"2024-03-10"});
}

TEST_F(UsageTest, OnlyAcceptedOrRefusedAnswersRemoveTheSentDays) {
  const struct {
    // A 400 drops the days as a 202 does, while a plain 200 does not count as accepted and keeps
    // them.
    int status;
    bool removed;
  } cases[] = {{202, true}, {400, true}, {200, false}, {500, false}, {401, false}};
  for (const auto& c : cases) {
    // Stored afresh for each status, since a case that removes the day leaves nothing for the next
    // one to send.
    storeDays({"2024-03-09"});
    server().setStatus(c.status);
    test::runTask(Usage::flushNow());
    EXPECT_EQ(storedDays().isEmpty(), c.removed) << c.status;
  }
}

TEST_F(UsageTest, ATransportFailureKeepsTheCounts) {
  storeDays({"2024-03-09"});
  server().setResponder([](const StubHttpServer::Request&) {
    StubHttpServer::Response dropped;
    dropped.drop = true;
    return dropped;
  });
  test::runTask(Usage::flushNow());
  EXPECT_EQ(server().requests().size(), 1);  // never sent again on its own: counted once
  EXPECT_EQ(storedDays(), QStringList{"2024-03-09"});
}

TEST_F(UsageTest, EventsRecordedDuringTheRequestSurviveTheRemoval) {
  storeDays({"2024-03-09"});
  // Holding the answer back opens a gap between sending and removal, in which the new event is
  // recorded.
  server().setHold(true);
  auto flush = Usage::flushNow();
  // The request has to arrive before runTask is called, so flushNow must start working as soon as
  // it is called.
  ASSERT_TRUE(QTest::qWaitFor([] { return !server().requests().isEmpty(); }, 3000));
  Usage::record(UsageEvent::recording);
  server().releaseHeld();
  test::runTask(std::move(flush));
  const auto counts = Usage::readCounts();
  EXPECT_EQ(counts.keys(), QStringList{"2024-03-10"});
  EXPECT_EQ(counts["2024-03-10"]["recording"], 1);
}

TEST(UsageDayKey, LocalGregorianAsciiWhateverTheLocale) {
  const QByteArray oldTz = qgetenv("TZ");
  const QLocale oldLocale;
  // This locale writes Arabic-Indic digits, which would show in the key if it were formatted
  // through the default locale.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  const QDateTime instant(QDate(2024, 3, 10), QTime(12, 30), QTimeZone::utc());
  const struct {
    const char* tz;
    // At 12:30 UTC it is already 02:30 on the 11th in Kiritimati (UTC+14), but 01:30 on the 10th
    // in Pago Pago (UTC-11).
    const char* key;
  } cases[] = {{"UTC", "2024-03-10"},
               {"Pacific/Kiritimati", "2024-03-11"},
               {"Pacific/Pago_Pago", "2024-03-10"},
               {"America/Los_Angeles", "2024-03-10"}};
  for (const auto& c : cases) {
    qputenv("TZ", c.tz);
    // Makes the C library read the changed TZ again.
    tzset();
    EXPECT_EQ(Usage::dayKey(instant), QString::fromLatin1(c.key)) << c.tz;
  }
  // The other side of midnight: 09:00 UTC on the 10th is 22:00 on the 9th here.
  qputenv("TZ", "Pacific/Pago_Pago");  // UTC-11
  tzset();
  EXPECT_EQ(Usage::dayKey(QDateTime(QDate(2024, 3, 10), QTime(9, 0), QTimeZone::utc())),
            "2024-03-09");
  // Locale and TZ belong to the whole process, so both are put back. The checks above are EXPECTs,
  // which do not return early, so a failed one still gets here.
  QLocale::setDefault(oldLocale);
  if (oldTz.isEmpty())
    qunsetenv("TZ");
  else
    qputenv("TZ", oldTz);
  tzset();
}

TEST(UsageOsVersion, PatchOnlyWhenNotZero) {
  // Only a zero patch is dropped; a zero minor number stays.
  EXPECT_EQ(Usage::osVersionText(14, 0, 0), "14.0");
  EXPECT_EQ(Usage::osVersionText(14, 5, 1), "14.5.1");
  EXPECT_EQ(Usage::osVersionText(12, 0, 0), "12.0");
}

}  // namespace
}  // namespace orvixel
