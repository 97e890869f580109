/*
 * Exercises the SQLite store of captures and their multipart uploads, from schema and migrations
 * to queries, cascading deletes and live observation. Upload rows refer to a capture and part rows
 * refer to an upload, so tests insert in that order: capture, multipart, part. Tests about
 * reopening, or about a file written by someone else, use a temporary directory; most others open
 * the store in memory by passing no path. The helpers look at the schema, query plans and row
 * counts with their own SQL, beside the store's methods.
 */
#include "LibraryFixture.h"
#include "Orvixel/library/HistoryStore.h"
#include "Orvixel/library/Library.h"
#include "platform/db/Migrator.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvixel;
using orvixel::db::Connection;
using orvixel::db::DatabaseError;
using orvixel::db::Statement;
using orvixel::test::makeRecord;

namespace {

// The 250 milliseconds make a comparison fail if storage drops the fraction, and UTC keeps the
// value independent of the machine's time zone.
const QDateTime kBase(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC);

// One row of PRAGMA table_info as "name type notnull default pk".
QStringList columnsOf(db::Database& database, const QString& table) {
  return database.read([&](Connection& c) {
    QStringList columns;
    Statement s = c.prepare(
        "SELECT name, type, \"notnull\" AS nn, dflt_value, pk "
        "FROM pragma_table_info(?) ORDER BY cid");
    s.bind(1, table);
    while (s.step()) {
      // A dash stands for no default; a real default appears as SQL text with its quotes, such as
      // 'none'. The last number is the column's position in the primary key, or 0 outside it.
      columns << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(s.text("name"), s.text("type"))
                     .arg(s.integer("nn"))
                     .arg(s.optionalText("dflt_value").value_or("-"))
                     .arg(s.integer("pk"));
    }
    return columns;
  });
}

// Gives one string per foreign key with its delete action, because the cascades are what removes
// uploads and parts along with a capture.
QStringList foreignKeysOf(db::Database& database, const QString& table) {
  return database.read([&](Connection& c) {
    QStringList keys;
    Statement s = c.prepare(
        "SELECT \"from\" AS f, \"table\" AS t, \"to\" AS o, on_delete FROM "
        "pragma_foreign_key_list(?)");
    s.bind(1, table);
    while (s.step()) {
      keys << QStringLiteral("%1 -> %2(%3) %4")
                  .arg(s.text("f"), s.text("t"), s.text("o"), s.text("on_delete"));
    }
    return keys;
  });
}

// EXPLAIN QUERY PLAN describes the statement without running it, so the bound value need not make
// sense to the query. A text bound to a LIMIT is fine here.
QString queryPlan(db::Database& database, const char* sql, std::optional<QString> argument) {
  return database.read([&](Connection& c) {
    Statement s = c.prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
    if (argument) s.bind(1, *argument);
    QStringList details;
    while (s.step()) details << s.text("detail");
    return details.join("; ");
  });
}

qint64 countRows(const HistoryStore& store, const char* table) {
  return store.db().read([&](Connection& c) {
    // A table name cannot be a bound parameter, so it is joined into the SQL; pass fixed names
    // only.
    Statement s = c.prepare(std::string("SELECT count(*) AS n FROM ") + table);
    // A count without grouping yields exactly one row, so a single step is enough.
    s.step();
    return s.integer("n");
  });
}

}  // namespace

TEST(HistoryStore, NewFileHasTheDeclaredSchemaAndMigrationOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("library.sqlite");
  { HistoryStore store(path); }
  HistoryStore store(path);  // reopening runs nothing (a second CREATE would throw)
  // The identifiers come back in the order the migrations were applied, not by the number in their
  // names: on a new file the title step runs before the multipart step.
  EXPECT_EQ(db::Migrator::appliedIdentifiers(store.db()),
            (QStringList{"v1", "v3-title", "v2-multipart"}));
  EXPECT_EQ(
      columnsOf(store.db(), "capture"),
      (QStringList{"id TEXT 0 - 1", "created_at DATETIME 1 - 0", "kind TEXT 1 - 0",
                   "file_name TEXT 1 - 0", "width INTEGER 0 - 0", "height INTEGER 0 - 0",
                   "duration_ms INTEGER 0 - 0", "size_bytes INTEGER 1 - 0", "upload_id TEXT 0 - 0",
                   "share_url TEXT 0 - 0", "upload_state TEXT 1 'none' 0", "ocr_text TEXT 0 - 0",
                   "title TEXT 0 - 0"}));
  EXPECT_EQ(columnsOf(store.db(), "multipart"),
            (QStringList{"capture_id TEXT 0 - 1", "upload_id TEXT 1 - 0", "part_size INTEGER 1 - 0",
                         "part_count INTEGER 1 - 0", "created_at DATETIME 1 - 0"}));
  // The key numbers 1 and 2 show a combined primary key, so a part number is unique within one
  // capture's upload, not across the table.
  EXPECT_EQ(columnsOf(store.db(), "upload_part"),
            (QStringList{"capture_id TEXT 1 - 1", "part_number INTEGER 1 - 2", "etag TEXT 1 - 0"}));
  EXPECT_EQ(foreignKeysOf(store.db(), "multipart"),
            QStringList{"capture_id -> capture(id) CASCADE"});
  EXPECT_EQ(foreignKeysOf(store.db(), "upload_part"),
            QStringList{"capture_id -> multipart(capture_id) CASCADE"});
  // The index is compared through its stored CREATE text, which also shows the descending order.
  const QString indexSql = store.db().read([](Connection& c) {
    Statement s = c.prepare("SELECT sql FROM sqlite_master WHERE name = 'capture_created'");
    s.step();
    return s.text("sql");
  });
  EXPECT_EQ(indexSql, "CREATE INDEX capture_created ON capture(created_at DESC)");
}

TEST(HistoryStore, OlderFileWithoutTitleGainsOnlyTheTitleColumn) {
  QTemporaryDir dir;
  const QString path = dir.filePath("library.sqlite");
  {
    // The old file is built with its own migrator but under the identifiers the store uses, so the
    // store takes v1 and v2-multipart as done and runs only v3-title. The block closes this
    // connection before the store opens the file.
    auto old = db::Database::open(path);
    db::Migrator m;
    m.registerMigration("v1", [](Connection& c) {
      c.executeScript(
          "CREATE TABLE capture (id TEXT PRIMARY KEY, created_at DATETIME NOT NULL, kind TEXT NOT "
          "NULL, file_name TEXT NOT NULL, width INTEGER, height INTEGER, duration_ms INTEGER, "
          "size_bytes INTEGER NOT NULL, upload_id TEXT, share_url TEXT, upload_state TEXT NOT "
          "NULL DEFAULT 'none', ocr_text TEXT);"
          "CREATE INDEX capture_created ON capture(created_at DESC);");
    });
    // Runs after v1 because its tables refer to capture. It also leaves one row written before the
    // title column existed, to show that old data survives the upgrade.
    m.registerMigration("v2-multipart", [](Connection& c) {
      c.executeScript(
          "CREATE TABLE multipart (capture_id TEXT PRIMARY KEY REFERENCES capture(id) ON DELETE "
          "CASCADE, upload_id TEXT NOT NULL, part_size INTEGER NOT NULL, part_count INTEGER NOT "
          "NULL, created_at DATETIME NOT NULL);"
          "CREATE TABLE upload_part (capture_id TEXT NOT NULL REFERENCES multipart(capture_id) ON "
          "DELETE CASCADE, part_number INTEGER NOT NULL, etag TEXT NOT NULL, PRIMARY KEY "
          "(capture_id, part_number));"
          "INSERT INTO capture (id, created_at, kind, file_name, size_bytes) VALUES "
          "('OLD', '2024-01-01 00:00:00.000', 'image', 'OLD.png', 1);");
    });
    m.migrate(*old);
  }
  HistoryStore store(path);
  // Here the title step comes last, unlike on a new file, so both orders have to end in a working
  // schema.
  EXPECT_EQ(db::Migrator::appliedIdentifiers(store.db()),
            (QStringList{"v1", "v2-multipart", "v3-title"}));
  EXPECT_EQ(columnsOf(store.db(), "capture").last(), "title TEXT 0 - 0");
  // Twelve columns from v1 plus the title.
  EXPECT_EQ(columnsOf(store.db(), "capture").size(), 13);
  auto old = store.latest();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->id, "OLD");
  // A row older than the column holds NULL there, which reads as no title.
  EXPECT_EQ(old->title, std::nullopt);
}

TEST(HistoryStore, RecordsRoundTripWithMillisecondDates) {
  HistoryStore store(std::nullopt);
  // This date is in local time and the other record's is in UTC; both have to come back as the
  // same instant.
  CaptureRecord full = makeRecord(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 987)));
  full.width = 3024;
  full.height = 1964;
  full.durationMs = 4500;
  full.uploadId = "up-1";
  full.shareUrl = "https://example.test/s/abc";
  full.uploadState = "uploaded";
  full.ocrText = "hello";
  full.title = "Trip notes";
  const CaptureRecord bare = makeRecord(kBase, "video");
  store.insertRecord(full);
  store.insertRecord(bare);
  // The kind filter is needed to reach this record, because the video is newer and wins the
  // unfiltered query below.
  EXPECT_EQ(store.latest("image"), full);
  EXPECT_EQ(store.latest(), bare);
  const QString storedDate = store.db().read([&](Connection& c) {
    Statement s = c.prepare("SELECT created_at FROM capture WHERE id = ?");
    s.bind(1, full.id);
    s.step();
    return s.text("created_at");
  });
  // Dates are stored as UTC text of fixed width with three digits of milliseconds, so comparing
  // them as text also orders them by time.
  EXPECT_EQ(storedDate, full.createdAt.toUTC().toString("yyyy-MM-dd HH:mm:ss.zzz"));
  try {
    store.insertRecord(full);
    FAIL() << "a second row with the same id was stored";
  } catch (const DatabaseError& error) {
    // Catching the error, instead of only expecting a throw, lets the test tell a duplicate key
    // from other database failures.
    EXPECT_TRUE(error.isConstraintViolation());
  }
}

TEST(HistoryStore, UpdatesTouchOnlyTheirColumnsAndIgnoreUnknownIds) {
  HistoryStore store(std::nullopt);
  CaptureRecord record = makeRecord(kBase);
  store.insertRecord(record);

  // The local record is changed in step with each update call, and the comparison at the end
  // covers the whole row. An update that overwrote another method's columns would show up there.
  record.uploadState = "uploaded";
  record.uploadId = "u";
  record.shareUrl = "https://example.test/x";
  store.updateUpload(record);
  record.width = 10;
  record.height = 20;
  record.sizeBytes = 99;
  store.updateSize(record);
  store.updateOCRText(record.id, "words");
  record.ocrText = "words";
  store.updateTitle(record.id, "Named");
  record.title = "Named";
  EXPECT_EQ(store.latest(), record);

  // Passing no value clears the title instead of leaving it alone.
  store.updateTitle(record.id, std::nullopt);
  EXPECT_EQ(store.latest()->title, std::nullopt);

  // This record is never inserted. Updates that match no row pass silently, while deleteRecord
  // reports the miss by returning false.
  CaptureRecord ghost = makeRecord(kBase);
  EXPECT_NO_THROW(store.updateUpload(ghost));
  EXPECT_NO_THROW(store.updateTitle(ghost.id, "x"));
  EXPECT_FALSE(store.deleteRecord(ghost.id));
  EXPECT_EQ(countRows(store, "capture"), 1);
}

TEST(HistoryStore, NewestFirstQueries) {
  HistoryStore store(std::nullopt);
  EXPECT_EQ(store.latest(), std::nullopt);
  CaptureRecord video = makeRecord(kBase.addSecs(10), "video");
  CaptureRecord gif = makeRecord(kBase.addSecs(20), "gif");
  store.insertRecord(video);
  store.insertRecord(gif);
  EXPECT_EQ(store.latest("image"), std::nullopt);  // only recordings so far
  EXPECT_EQ(store.latest()->id, gif.id);

  // The linked records are inserted last although one of them is the oldest, so the expected order
  // can only come from created_at and not from insertion.
  CaptureRecord linkedOld = makeRecord(kBase.addSecs(1));
  linkedOld.shareUrl = "https://example.test/old";
  linkedOld.uploadState = "failed";  // keeps the link of an earlier upload
  CaptureRecord linkedNew = makeRecord(kBase.addSecs(30));
  linkedNew.shareUrl = "https://example.test/new";
  linkedNew.uploadState = "uploaded";
  store.insertRecord(linkedOld);
  store.insertRecord(linkedNew);

  // Uploads are chosen by their link, not by their state, so the failed one is listed too.
  const QList<CaptureRecord> uploads = store.recentUploads(5);
  ASSERT_EQ(uploads.size(), 2);
  EXPECT_EQ(uploads[0].id, linkedNew.id);
  EXPECT_EQ(uploads[1].id, linkedOld.id);
  EXPECT_EQ(store.recentUploads(1).size(), 1);

  // Strictly earlier: the row exactly at the date is left out.
  QStringList older;
  // The records lie 1, 10, 20 and 30 seconds after the base; with the limit at 10 only the first
  // qualifies.
  for (const auto& r : store.olderThan(video.createdAt)) older << r.id;
  EXPECT_EQ(older, QStringList{linkedOld.id});

  const QList<CaptureRecord> all =
      store.db().read([](Connection& c) { return HistoryStore::recentRequest().fetch(c); });
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all.front().id, linkedNew.id);
  EXPECT_EQ(all.back().id, linkedOld.id);
}

TEST(HistoryStore, NewestFirstReadsUseTheCreatedIndex) {
  HistoryStore store(std::nullopt);
  for (const char* sql :
       {HistoryStore::recentRequest().sql(), HistoryStore::recentRequest("image").sql(),
        "SELECT * FROM capture WHERE share_url IS NOT NULL ORDER BY created_at "
        "DESC LIMIT ?"}) {
    // A value is bound only where the statement has a placeholder, since binding to a parameter
    // that does not exist is an error in SQLite.
    const bool binds = QByteArray(sql).contains('?');
    const QString plan =
        queryPlan(store.db(), sql, binds ? std::optional<QString>("image") : std::nullopt);
    EXPECT_TRUE(plan.contains("USING INDEX capture_created")) << sql << ": " << plan.toStdString();
    // SQLite reports a temporary B-tree when it has to sort the rows itself. Its absence shows
    // that the index already delivers them newest first.
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << sql << ": " << plan.toStdString();
  }
}

TEST(HistoryStore, DeletingACaptureCascadesThroughItsUpload) {
  HistoryStore store(std::nullopt);
  CaptureRecord record = makeRecord(kBase);
  // The second capture is the control: its upload and its single part have to survive when the
  // first capture is deleted.
  CaptureRecord other = makeRecord(kBase);
  store.insertRecord(record);
  store.insertRecord(other);
  // 5 << 20 is 5 MiB, or 5242880 bytes.
  store.saveMultipart(record.id, {"mp", 5 << 20, 3, kBase});
  store.saveMultipart(other.id, {"mp2", 5 << 20, 3, kBase});
  for (int part = 1; part <= 3; ++part)
    store.savePart(record.id, part, QString("etag%1").arg(part));
  store.savePart(other.id, 1, "keep");

  EXPECT_TRUE(store.deleteRecord(record.id));
  EXPECT_EQ(store.loadMultipart(record.id), std::nullopt);
  EXPECT_EQ(countRows(store, "multipart"), 1);
  // Of the four parts saved, the three of the deleted capture go in two steps, from capture to
  // multipart and from there to upload_part.
  EXPECT_EQ(countRows(store, "upload_part"), 1);
}

TEST(HistoryStore, MultipartBookkeeping) {
  HistoryStore store(std::nullopt);
  const CaptureRecord record = makeRecord(kBase);
  store.insertRecord(record);
  // A capture without an upload gives no value, which differs from an upload that has no parts
  // yet.
  EXPECT_EQ(store.loadMultipart(record.id), std::nullopt);

  const HistoryStore::Multipart first{"first", 8 << 20, 4, kBase.addSecs(5)};
  store.saveMultipart(record.id, first);
  auto loaded = store.loadMultipart(record.id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->first, first);
  EXPECT_TRUE(loaded->second.isEmpty());

  store.savePart(record.id, 2, "a");
  store.savePart(record.id, 2, "b");  // a repeated part number replaces its ETag
  store.savePart(record.id, 1, "c");
  // The parts are keyed by number, so the order in which they were saved does not matter.
  EXPECT_EQ(store.loadMultipart(record.id)->second, (HistoryStore::PartETags{{1, "c"}, {2, "b"}}));

  // Saving again keeps one row with the new values; the replaced upload's parts go with it.
  const HistoryStore::Multipart second{"second", 16 << 20, 2, kBase.addSecs(9)};
  store.saveMultipart(record.id, second);
  EXPECT_EQ(countRows(store, "multipart"), 1);
  EXPECT_EQ(store.loadMultipart(record.id)->first, second);
  EXPECT_TRUE(store.loadMultipart(record.id)->second.isEmpty());

  // An upload counts as pending for as long as its multipart row exists; the capture's own upload
  // state was never changed here.
  const auto pending = store.pendingMultiparts();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].first, record);
  EXPECT_EQ(pending[0].second, second.createdAt);  // the upload's date, not the capture's

  store.deleteMultipart(record.id);
  EXPECT_EQ(countRows(store, "upload_part"), 0);
  EXPECT_TRUE(store.pendingMultiparts().isEmpty());

  // Rows that would point nowhere are refused.
  EXPECT_THROW(store.saveMultipart("NO-SUCH-CAPTURE", first), DatabaseError);
  // The capture still exists, but its multipart row was deleted above, and a part refers to that
  // row and not to the capture.
  EXPECT_THROW(store.savePart(record.id, 1, "orphan"), DatabaseError);
}

TEST(HistoryStore, PendingUploadsSkipRowsWhoseCaptureIsGone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("library.sqlite");
  const CaptureRecord kept = makeRecord(kBase);
  {
    // The first store creates the schema and one valid upload, then closes before the other
    // connection writes to the file.
    HistoryStore store(path);
    store.insertRecord(kept);
    store.saveMultipart(kept.id, {"kept", 1, 1, kBase});
  }
  {
    // Another program, without foreign keys, leaves a multipart row behind.
    sqlite3* raw = nullptr;
    // SQLite normally leaves foreign keys off on a new connection, so this one accepts a row that
    // the store itself would refuse.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "INSERT INTO multipart VALUES ('GONE', 'u', 1, 1, '2025-01-01 00:00:00.000')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  HistoryStore store(path);
  const auto pending = store.pendingMultiparts();
  // The file now holds two multipart rows, and the one without a capture must neither be listed
  // nor make the query fail.
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].first.id, kept.id);
}

TEST(HistoryStore, StoredValueOfTheWrongTypeFailsTheRead) {
  HistoryStore store(std::nullopt);
  const CaptureRecord record = makeRecord(kBase);
  store.insertRecord(record);
  store.db().write([&](Connection& c) {
    // SQLite keeps the text as it is when it cannot be converted for an INTEGER column, so the
    // insert succeeds and the mismatch appears only on reading. The read has to throw instead of
    // passing off a default number as the part size.
    c.execute("INSERT INTO multipart VALUES (?, 'u', 'many', 2, ?)", record.id, kBase);
  });
  EXPECT_THROW(store.loadMultipart(record.id), DatabaseError);
}

TEST(HistoryStore, ObservedRecentQueryFollowsCommittedCaptureChanges) {
  HistoryStore store(std::nullopt);
  const CaptureRecord image = makeRecord(kBase);
  store.insertRecord(image);
  auto images = store.observeRecent("image");
  QSignalSpy updates(images.get(), &db::Observation::updated);
  // Results arrive through the event loop, so the first value is there only after this wait.
  // Checking it earlier would race with the query.
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(images->value(), QList<CaptureRecord>{image});

  const CaptureRecord newer = makeRecord(kBase.addSecs(60));
  store.insertRecord(newer);
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(images->value(), (QList<CaptureRecord>{newer, image}));

  // Bookkeeping of uploads does not change `capture`, so it produces no result.
  store.saveMultipart(image.id, {"mp", 1, 1, kBase});
  // No signal can only be shown by waiting for one in vain, so this line takes the full 300 ms
  // when the test passes.
  EXPECT_FALSE(updates.wait(300));

  store.deleteRecord(image.id);
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(images->value(), QList<CaptureRecord>{newer});
}

TEST(HistoryStore, InMemoryStoreLeavesNothingOnDisk) {
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  // With the temporary directory as the current one, a file created under a relative name would
  // land there too and be found by the scan below.
  QDir::setCurrent(dir.path());
  {
    // The block ends the library before the scan, so files left behind on closing would be counted
    // as well.
    Library library(dir.filePath("root"), true);
    library.store().insertRecord(makeRecord(kBase));
    EXPECT_TRUE(library.store().latest());
  }
  QDir::setCurrent(previous);
  // Only files count here: the library still creates its capture folders on disk, as the next line
  // expects.
  EXPECT_EQ(orvixel::test::filesBelow(dir.path()), QStringList{});
  EXPECT_TRUE(QDir(dir.filePath("root/Captures/thumbs")).exists());
}
