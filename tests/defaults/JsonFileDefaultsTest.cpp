/*
 * Checks a settings store kept in a JSON file: types survive reopening, the file is private to its
 * owner, outside edits are read back, unreadable content is set aside, and several threads may use
 * it. Each test works in its own temporary folder, and the helpers read or replace the file
 * without going through the store. Restart tests let the first store go out of scope before
 * opening a second on the same path. Outside edits reach a store through the event loop, so those
 * tests have to wait.
 */
#include "platform/defaults/JsonFileDefaults.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

namespace orvixel {
namespace {

class JsonFileDefaultsTest : public ::testing::Test {
 protected:
  // The Orvixel folder isn't there at first. A store makes it when writing; a test that writes the
  // file before any store exists must make it itself.
  QString path() const { return dir.path() + "/Orvixel/defaults.json"; }
  QByteArray fileBytes() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The commit renames a temporary file over the path, so the path then leads to a new file, not
  // to the old one with new content. A failed ASSERT leaves this helper but not the calling test.
  void writeExternally(const QByteArray& bytes) {
    QSaveFile f(path());  // what an editor doing an atomic replace does
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.commit());
  }
  QTemporaryDir dir;
};

TEST_F(JsonFileDefaultsTest, EveryTypeSurvivesARestart) {
  // Many of these are easily confused in JSON: 2.0 with 2, an int with a 64-bit integer, bytes
  // with text. The byte array needs its length given, because it starts with a zero byte and would
  // otherwise end there; 8 takes in the closing zero as well.
  const QVariantMap values{
      {"flag", true},
      {"count", 42},
      {"big", qint64(1) << 40},
      {"ratio", 0.25},
      {"whole", 2.0},
      {"name", QString("Orvixel %Y \"quoted\" \\ tab\t line\n émoji 😀")},
      {"names", QStringList{"a", "b"}},
      {"mixed", QVariantList{1, "two", 3.5, false}},
      {"map", QVariantMap{{"usage.counts",
                           QVariantMap{{"2026-12-21", QVariantMap{{"capture_area", 3}}}}}}},
      {"bytes", QByteArray("\x00\x01\xff png", 8)},
      {"empty", QString()},
      {"control", QString("a\x01b")},
  };
  {
    JsonFileDefaults store(path());
    for (auto it = values.begin(); it != values.end(); ++it) store.setValue(it.key(), it.value());
  }
  JsonFileDefaults reopened(path());
  for (auto it = values.begin(); it != values.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const QVariant read = reopened.value(it.key());
    EXPECT_EQ(read, it.value());
    // The comparison above isn't enough, since QVariant converts between number types when
    // comparing and finds int 2 equal to double 2.0.
    EXPECT_EQ(read.typeId(), it.value().typeId());
  }
  EXPECT_EQ(reopened.value("whole").typeId(), QMetaType::Double);
  EXPECT_EQ(reopened.value("count").typeId(), QMetaType::Int);
}

TEST_F(JsonFileDefaultsTest, NonFiniteDoublesRoundTrip) {
  {
    // JSON has no number for infinity or NaN, so the store needs its own form for them. NaN also
    // differs from itself, hence isnan below rather than a comparison.
    JsonFileDefaults store(path());
    store.setValue("inf", INFINITY);
    store.setValue("nan", std::nan(""));
  }
  JsonFileDefaults reopened(path());
  EXPECT_TRUE(std::isinf(reopened.doubleValue("inf")));
  EXPECT_TRUE(std::isnan(reopened.doubleValue("nan")));
}

TEST_F(JsonFileDefaultsTest, WritesAtomicallyAndPrivately) {
  JsonFileDefaults store(path());
  store.setValue("a", 1);
  store.setValue("b", QString("x").repeated(100000));
  store.remove("a");
  EXPECT_FALSE(store.hasUserValue("a"));
  // Only the file itself: no temporary left behind, and its content is the whole store.
  EXPECT_EQ(QDir(dir.path() + "/Orvixel").entryList(QDir::Files), QStringList{"defaults.json"});
  // Read with no event loop turn in between, so each change has to be on disk when its call
  // returns.
  EXPECT_EQ(fileBytes(), JsonFileDefaults::serialize(store.userValues()));
  // Compared for equality, so a read bit for group or others fails it too.
  EXPECT_EQ(std::filesystem::status(path().toStdString()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(JsonFileDefaultsTest, RegistrationIsNeverWrittenAndRemoveRestoresIt) {
  JsonFileDefaults store(path());
  store.registerDefaults({{"retentionDays", 30}});
  // The stored 7 hides the registered 30 until it is removed.
  store.setValue("retentionDays", 7);
  EXPECT_EQ(store.intValue("retentionDays"), 7);
  store.remove("retentionDays");
  EXPECT_EQ(store.intValue("retentionDays"), 30);
  EXPECT_FALSE(fileBytes().contains("retentionDays"));
}

TEST_F(JsonFileDefaultsTest, ExternalReplaceIsReadAgainAndNotifiedPerKey) {
  JsonFileDefaults store(path());
  // The file below also gives kept as 1. The value a reader gets stays the same, so no signal is
  // expected for it.
  store.registerDefaults({{"kept", 1}});
  store.setValue("edited", QString("before"));
  store.setValue("removed", true);
  // Made after the writes above, so their own signals aren't counted.
  QSignalSpy spy(&store, &Defaults::changed);

  writeExternally(R"({"edited": "after", "kept": 1, "added": 5})");
  ASSERT_TRUE(spy.wait(3000));
  // The keys may be announced one after another, so this collects until 200 ms pass without a
  // signal.
  while (spy.wait(200)) {
  }
  QStringList keys;
  for (const auto& args : spy) keys << args.at(0).toString();
  keys.sort();
  // A list and not a set, so a key announced twice would fail. The key removed counts as changed
  // because the new file leaves it out.
  EXPECT_EQ(keys, (QStringList{"added", "edited", "removed"}));
  EXPECT_EQ(store.stringValue("edited"), "after");
  EXPECT_EQ(store.intValue("added"), 5);
  EXPECT_FALSE(store.hasUserValue("removed"));

  // A second replace is seen too (the watch survives the file being replaced).
  spy.clear();
  writeExternally(R"({"edited": "again"})");
  ASSERT_TRUE(spy.wait(3000));
  EXPECT_EQ(store.stringValue("edited"), "again");
}

TEST_F(JsonFileDefaultsTest, OwnWritesDoNotNotifyTwice) {
  JsonFileDefaults store(path());
  QSignalSpy spy(&store, &Defaults::changed);
  store.setValue("k", 1);
  // The signal comes from within setValue; the quiet 300 ms after it show that noticing the
  // store's own file change doesn't announce the key again.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy.wait(300));
}

TEST_F(JsonFileDefaultsTest, CorruptFileIsKeptAsideWithALogLine) {
  QDir().mkpath(dir.path() + "/Orvixel");
  {
    // The scope closes the file, and so flushes it, before the store reads it.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"half\": tr");
  }
  // Has to exist before the store, which reads the file and logs while being constructed.
  test::LogCapture log;
  JsonFileDefaults store(path());
  EXPECT_FALSE(store.hasUserValue("half"));
  EXPECT_TRUE(log.contains("kept the unreadable defaults file"));
  const QStringList aside =
      QDir(dir.path() + "/Orvixel").entryList({"defaults.json.corrupt-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile kept(dir.path() + "/Orvixel/" + aside[0]);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "{\"half\": tr");
}

TEST_F(JsonFileDefaultsTest, CorruptExternalEditIsKeptAsideBeforeTheNextWrite) {
  JsonFileDefaults store(path());
  store.setValue("a", 1);
  writeExternally("not json");
  // No signal is expected for a broken edit, so there is nothing to wait for but time.
  QTest::qWait(400);
  EXPECT_EQ(store.intValue("a"), 1);  // the broken edit changes nothing in memory
  // Started after the edit, so the line it finds comes from the write below: that is when the
  // broken file is set aside.
  test::LogCapture log;
  store.setValue("b", 2);
  EXPECT_TRUE(log.contains("kept the unreadable defaults file"));
  EXPECT_EQ(QDir(dir.path() + "/Orvixel").entryList({"defaults.json.corrupt-*"}).size(), 1);
  JsonFileDefaults reopened(path());
  EXPECT_EQ(reopened.intValue("a"), 1);
  EXPECT_EQ(reopened.intValue("b"), 2);
}

TEST_F(JsonFileDefaultsTest, ReadsFromOtherThreadsWhileWriting) {
  JsonFileDefaults store(path());
  // Set before the readers start, so an invalid value can't simply mean that nothing was stored
  // yet.
  store.setValue("n", 0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        const QVariant v = store.value("n");
        // The writer stores 0 to 200, so an invalid or negative value is a broken read. Counting
        // it keeps the assertions on the main thread.
        if (!v.isValid() || v.toInt() < 0) ++bad;
      }
    });
  for (int i = 1; i <= 200; ++i) store.setValue("n", i);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(store.intValue("n"), 200);
}

TEST_F(JsonFileDefaultsTest, WritesFromSeveralThreadsAllReachTheFile) {
  {
    JsonFileDefaults store(path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([&store, t] {
        for (int i = 1; i <= 25; ++i) store.setValue(QString("w%1").arg(t), i);
      });
    for (auto& w : writers) w.join();
    // Runs whatever the writers may have queued for this thread before the store is destroyed.
    QCoreApplication::processEvents();
  }
  JsonFileDefaults reopened(path());
  for (int t = 0; t < 4; ++t) EXPECT_EQ(reopened.intValue(QString("w%1").arg(t)), 25);
}

}  // namespace
}  // namespace orvixel
