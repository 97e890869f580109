// The history store and the purge against the same statements run through a bare SQLite C loop
// (the peer), on the same kind of file, in the same run.

#include "Orvixel/library/HistoryStore.h"
#include "Orvixel/library/Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace orvixel;

namespace {

// The benchmark names carry these sizes (100k, 10k), so a change here needs new names too.
constexpr int kRows = 100000;
constexpr int kExpired = 10000;
// Row i is created i minutes after this moment, so the 100,000 rows reach from 2025-01-01 00:00 to
// 2025-03-11 10:39 UTC. The cutoffs below are computed from the same spacing.
const QDateTime kStart(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// The column order is a contract: the peer binds parameters 1 to 13 in this order, and rawRecord
// reads columns 0 to 12 of a SELECT * in the same order.
constexpr auto kInsert =
    "INSERT INTO capture (id, created_at, kind, file_name, width, height, duration_ms, "
    "size_bytes, upload_id, share_url, upload_state, ocr_text, title) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Writes commit one transaction each, as the program does; on a disk every commit waits for
// its sync (about 2.4 ms each here), which is the same for both sides and would hide the cost of
// the layer. So the files live in memory (/dev/shm) when it is there.
// ORVIXEL_BENCH_DIR picks another folder, to measure on a disk.
QTemporaryDir& scratch() {
  // The folder is chosen once, on the first call: the environment variable wins, then /dev/shm,
  // then the system's temporary folder. QTemporaryDir replaces the XXXXXX with a unique suffix and
  // deletes the folder with its contents at exit.
  static QTemporaryDir dir([] {
    const QString chosen = qEnvironmentVariable("ORVIXEL_BENCH_DIR");
    if (!chosen.isEmpty()) return chosen;
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                              : QDir::tempPath();
  }() + QStringLiteral("/orvixel-bench-XXXXXX"));
  return dir;
}

// Creation time, kind and upload fields depend only on i, but the id is random, so two calls with
// the same i give different ids and file names. Every seventh record is a video and every tenth is
// uploaded, which makes 10,000 shared rows out of 100,000.
CaptureRecord recordAt(int i) {
  CaptureRecord r;
  r.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // Widened before multiplying: 99,999 * 60,000 is 5,999,940,000, which does not fit in a 32-bit
  // int.
  r.createdAt = kStart.addMSecs(qint64(i) * 60000);
  r.kind = i % 7 == 0 ? "video" : "image";
  r.fileName = r.id + (r.kind == "image" ? ".png" : ".mp4");
  r.width = 2880;
  r.height = 1800;
  r.sizeBytes = 1 << 20;
  if (i % 10 == 0) {
    r.uploadId = "upload-" + QString::number(i);
    r.shareUrl = "https://example.test/s/" + QString::number(i);
    r.uploadState = "uploaded";
  }
  return r;
}

// A library file with kRows rows, built once through the store and copied for each use.
QString populatedDatabase() {
  // Built on the first call only. The store is destroyed before the path is returned, so the file
  // is copied while this connection is closed.
  static const QString path = [] {
    const QString file = scratch().filePath("populated.sqlite");
    HistoryStore store(file);
    store.db().write([](db::Connection& c) {
      for (int i = 0; i < kRows; ++i) {
        const CaptureRecord r = recordAt(i);
        c.execute(kInsert, r.id, r.createdAt, r.kind, r.fileName, r.width, r.height, r.durationMs,
                  r.sizeBytes, r.uploadId, r.shareUrl, r.uploadState, r.ocrText, r.title);
      }
    });
    return file;
  }();
  return path;
}

// --- raw SQLite helpers for the peer --------------------------------------------------------

struct RawDb {
  // Opens or creates the file but makes no tables, so the schema has to be there already. SQLite
  // keeps the foreign key setting per connection, so it is set for each one opened here.
  explicit RawDb(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  }
  ~RawDb() { sqlite3_close_v2(db); }
  // The caller owns the statement and must finalize it; sqlite3_close_v2 keeps a connection alive
  // while it still has unfinalized statements.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
};

void bindText(sqlite3_stmt* s, int i, const QString& v) {
  const QByteArray u = v.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the UTF-8 buffer is gone
  // when this function returns.
  sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}
void bindOptText(sqlite3_stmt* s, int i, const std::optional<QString>& v) {
  // A missing value is stored as NULL, while a present but empty string is stored as empty text.
  // The void cast gives both branches the same type.
  v ? bindText(s, i, *v) : void(sqlite3_bind_null(s, i));
}
void bindOptInt(sqlite3_stmt* s, int i, const std::optional<qint64>& v) {
  v ? void(sqlite3_bind_int64(s, i, *v)) : void(sqlite3_bind_null(s, i));
}
QString columnText(sqlite3_stmt* s, int i) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                           sqlite3_column_bytes(s, i));
}
std::optional<QString> columnOptText(sqlite3_stmt* s, int i) {
  // The type is checked first because a NULL column would otherwise be read as an empty string, or
  // as 0 in the integer version below.
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return columnText(s, i);
}
std::optional<qint64> columnOptInt(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s, i);
}

// The same decoding work as ours: every column into a record, by position.
CaptureRecord rawRecord(sqlite3_stmt* s) {
  CaptureRecord r;
  r.id = columnText(s, 0);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  // Splits text such as "2025-01-01 00:01:00.000" into its parts. The fraction is read as a whole
  // number of milliseconds, so it has to be written with three digits: ".5" would give 5 ms, not
  // 500.
  std::sscanf(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "%d-%d-%d %d:%d:%d.%d", &y,
              &mo, &d, &h, &mi, &sec, &ms);
  r.createdAt = QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), Qt::UTC);
  r.kind = columnText(s, 2);
  r.fileName = columnText(s, 3);
  r.width = columnOptInt(s, 4);
  r.height = columnOptInt(s, 5);
  r.durationMs = columnOptInt(s, 6);
  r.sizeBytes = sqlite3_column_int64(s, 7);
  r.uploadId = columnOptText(s, 8);
  r.shareUrl = columnOptText(s, 9);
  r.uploadState = columnText(s, 10);
  r.ocrText = columnOptText(s, 11);
  r.title = columnOptText(s, 12);
  return r;
}

QString copyOf(const QString& source, const char* name) {
  const QString target = scratch().filePath(name);
  // QFile::copy does not overwrite an existing file, so an old target has to go first.
  QFile::remove(target);
  QFile::copy(source, target);
  return target;
}

// --- insert ------------------------------------------------------------------------------

void BM_Insert100k_Ours(benchmark::State& state) {
  // Every iteration starts with a new file, and the records are built while the clock is paused.
  // The store is destroyed at the end of the loop body with the clock running, so closing the
  // database is timed, as it is for the peer.
  for (auto _ : state) {
    state.PauseTiming();
    const QString file = scratch().filePath("insert-ours.sqlite");
    QFile::remove(file);
    HistoryStore store(file);
    QList<CaptureRecord> records;
    for (int i = 0; i < kRows; ++i) records << recordAt(i);
    state.ResumeTiming();
    for (const CaptureRecord& r : records) store.insertRecord(r);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The store is opened and closed once with the clock paused, only to create the schema, so both
// sides insert into the same tables. The statement is prepared once inside the timed part and
// reused for each row.
void BM_Insert100k_Peer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString file = scratch().filePath("insert-peer.sqlite");
    QFile::remove(file);
    { HistoryStore schema(file); }
    QList<CaptureRecord> records;
    for (int i = 0; i < kRows; ++i) records << recordAt(i);
    RawDb raw(file);
    state.ResumeTiming();
    sqlite3_stmt* s = raw.prepare(kInsert);
    for (const CaptureRecord& r : records) {
      // One transaction per row, to match the store. IMMEDIATE takes the write lock at the start
      // and not at the first write.
      raw.exec("BEGIN IMMEDIATE");
      bindText(s, 1, r.id);
      const QDateTime utc = r.createdAt.toUTC();
      char date[32];
      // Fixed-width, zero-padded UTC text sorts in time order, which the date comparisons and
      // ORDER BY depend on. Row 1 becomes "2025-01-01 00:01:00.000", 23 characters, which fits the
      // buffer with its terminator.
      std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d.%03d", utc.date().year(),
                    utc.date().month(), utc.date().day(), utc.time().hour(), utc.time().minute(),
                    utc.time().second(), utc.time().msec());
      sqlite3_bind_text(s, 2, date, -1, SQLITE_TRANSIENT);
      bindText(s, 3, r.kind);
      bindText(s, 4, r.fileName);
      bindOptInt(s, 5, r.width);
      bindOptInt(s, 6, r.height);
      bindOptInt(s, 7, r.durationMs);
      sqlite3_bind_int64(s, 8, r.sizeBytes);
      bindOptText(s, 9, r.uploadId);
      bindOptText(s, 10, r.shareUrl);
      bindText(s, 11, r.uploadState);
      bindOptText(s, 12, r.ocrText);
      bindOptText(s, 13, r.title);
      sqlite3_step(s);
      // A reset keeps the bound values, so all 13 parameters are bound again for each row,
      // including NULL for the missing ones.
      sqlite3_reset(s);
      raw.exec("COMMIT");
    }
    sqlite3_finalize(s);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- reads over 100,000 rows ---------------------------------------------------------------

std::unique_ptr<HistoryStore>& readStore() {
  // Our side and the peer each read their own copy, so neither uses a file the other has open.
  // scratch() is constructed during this initialisation and therefore destroyed after the store,
  // so the database is closed before its folder is deleted.
  static std::unique_ptr<HistoryStore> store =
      std::make_unique<HistoryStore>(copyOf(populatedDatabase(), "read-ours.sqlite"));
  return store;
}
RawDb& readRaw() {
  static RawDb raw(copyOf(populatedDatabase(), "read-peer.sqlite"));
  return raw;
}

// Reads rows of a statement into a list of records, at most `limit`, as the store does.
qsizetype rawRows(sqlite3_stmt* s, int limit = -1) {
  QList<CaptureRecord> records;
  // The limit is tested before stepping, so a limit of 1 steps the statement exactly once. A
  // negative limit reads to the end.
  while ((limit < 0 || records.size() < limit) && sqlite3_step(s) == SQLITE_ROW)
    records.push_back(rawRecord(s));
  // Needed even when the limit stops the loop early: an unfinished SELECT would keep its read open
  // past the caller's COMMIT, and the next iteration has to start from the first row.
  sqlite3_reset(s);
  benchmark::DoNotOptimize(records);
  return records.size();
}

void BM_Latest_Ours(benchmark::State& state) {
  auto& store = *readStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.latest());
}
void BM_Latest_Peer(benchmark::State& state) {
  auto& raw = readRaw();
  // There is no LIMIT in the statement; rawRows stops after the first row. The statement is
  // prepared outside the loop, so only running it is timed.
  sqlite3_stmt* s = raw.prepare("SELECT * FROM capture ORDER BY created_at DESC");
  for (auto _ : state) {
    raw.exec("BEGIN");
    rawRows(s, 1);
    raw.exec("COMMIT");
  }
  sqlite3_finalize(s);
}

constexpr int kPage = 100;
void BM_RecentFirstPage_Ours(benchmark::State& state) {
  auto& store = *readStore();
  const auto query = HistoryStore::recentRequest();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        store.db().read([&](db::Connection& c) { return query.fetch(c, kPage); }));
}
void BM_RecentFirstPage_Peer(benchmark::State& state) {
  auto& raw = readRaw();
  sqlite3_stmt* s = raw.prepare("SELECT * FROM capture ORDER BY created_at DESC");
  for (auto _ : state) {
    raw.exec("BEGIN");
    rawRows(s, kPage);
    raw.exec("COMMIT");
  }
  sqlite3_finalize(s);
}

void BM_RecentUploads5_Ours(benchmark::State& state) {
  auto& store = *readStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.recentUploads(5));
}
void BM_RecentUploads5_Peer(benchmark::State& state) {
  auto& raw = readRaw();
  // The limit is in the SQL here, so rawRows reads to the end. Every tenth row has a share URL, so
  // the result is rows 99,990, 99,980, 99,970, 99,960 and 99,950.
  sqlite3_stmt* s = raw.prepare(
      "SELECT * FROM capture WHERE share_url IS NOT NULL ORDER BY created_at DESC LIMIT ?");
  for (auto _ : state) {
    raw.exec("BEGIN");
    sqlite3_bind_int64(s, 1, 5);
    rawRows(s);
    raw.exec("COMMIT");
  }
  sqlite3_finalize(s);
}

// Half of the rows are older than the cutoff.
const QDateTime kCutoff = kStart.addMSecs(qint64(kRows / 2) * 60000);
void BM_OlderThanHalf_Ours(benchmark::State& state) {
  auto& store = *readStore();
  for (auto _ : state) benchmark::DoNotOptimize(store.olderThan(kCutoff));
}
void BM_OlderThanHalf_Peer(benchmark::State& state) {
  auto& raw = readRaw();
  // The cutoff is 50,000 minutes after the start, 2025-02-04 17:20 UTC. The comparison is strict,
  // so rows 0 to 49,999 match and row 50,000, created at exactly that time, does not.
  sqlite3_stmt* s = raw.prepare("SELECT * FROM capture WHERE created_at < ?");
  // The format has to match the stored text digit for digit, because SQLite compares the two as
  // strings.
  const QByteArray cutoff = kCutoff.toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
  for (auto _ : state) {
    raw.exec("BEGIN");
    sqlite3_bind_text(s, 1, cutoff.constData(), -1, SQLITE_TRANSIENT);
    rawRows(s);
    raw.exec("COMMIT");
  }
  sqlite3_finalize(s);
}

// --- one purge pass over 10,000 expired captures --------------------------------------------

// A library whose first kExpired rows (with a capture file and a thumbnail each) are expired.
QString purgeFixture(const char* name) {
  // Writes twice kExpired rows, so half of them must survive the purge. The library is closed
  // before the path is returned, and each caller opens the database itself.
  const QString root = scratch().filePath(name);
  // Clears what the previous iteration left, since the same folder name is used each time.
  QDir(root).removeRecursively();
  {
    Library library(root, false);
    library.store().db().write([&](db::Connection& c) {
      for (int i = 0; i < kExpired * 2; ++i) {
        CaptureRecord r = recordAt(i);
        // No row counts as uploaded or has a share URL in this fixture, though every tenth still
        // keeps its upload id.
        r.uploadState = "none";
        r.shareUrl.reset();
        if (i < kExpired) {
          // Opening the temporary QFile for writing creates an empty file, which is closed again
          // at the end of the statement. Only the rows that will expire get files.
          QFile(library.captureFilePath(r)).open(QIODevice::WriteOnly);
          QFile(library.thumbnailPath(r.id)).open(QIODevice::WriteOnly);
        }
        c.execute(kInsert, r.id, r.createdAt, r.kind, r.fileName, r.width, r.height, r.durationMs,
                  r.sizeBytes, r.uploadId, r.shareUrl, r.uploadState, r.ocrText, r.title);
      }
    });
  }
  return root;
}
// `now` such that exactly the first kExpired rows are more than 30 days old.
const QDateTime kPurgeNow = kStart.addMSecs(qint64(kExpired) * 60000).addDays(30);

void BM_Purge10k_Ours(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString root = purgeFixture("purge-ours");
    Library library(root, false);
    state.ResumeTiming();
    // The count check fails the benchmark if a pass removes more or fewer rows than the fixture
    // prepared, so a purge that did nothing cannot pass as a fast one.
    if (library.purgeExpired(30, kPurgeNow) != kExpired) state.SkipWithError("wrong purge count");
  }
  state.SetItemsProcessed(state.iterations() * kExpired);
}

void BM_Purge10k_Peer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString root = purgeFixture("purge-peer");
    // The database name and the Captures and thumbs folders are written out here and must match
    // the layout Library uses. With a wrong database name SQLite would create an empty file, the
    // SELECT would find no rows, and the count check at the end would fail.
    RawDb raw(root + "/library.sqlite");
    const QByteArray captures = (root + "/Captures/").toUtf8();
    // The cutoff works out as the creation time of row 10,000, 2025-01-07 22:40 UTC. Row 9,999, a
    // minute earlier, is the last to expire.
    const QByteArray cutoff = kPurgeNow.addDays(-30).toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
    state.ResumeTiming();
    sqlite3_stmt* select = raw.prepare("SELECT * FROM capture WHERE created_at < ?");
    sqlite3_bind_text(select, 1, cutoff.constData(), -1, SQLITE_TRANSIENT);
    // All expired rows are collected and the read transaction ended before anything is deleted,
    // because SQLite does not allow the BEGIN IMMEDIATE below inside an open transaction.
    QList<CaptureRecord> expired;
    raw.exec("BEGIN");
    while (sqlite3_step(select) == SQLITE_ROW) expired << rawRecord(select);
    raw.exec("COMMIT");
    sqlite3_finalize(select);
    sqlite3_stmt* remove = raw.prepare("DELETE FROM capture WHERE id = ?");
    for (const CaptureRecord& r : expired) {
      const std::string base = captures.toStdString();
      // The empty suffix stands for the capture itself, which goes by its file name; the other
      // four names are the id plus a suffix. The fixture creates none of those four, so their
      // unlinks find nothing but still cost a system call: with the thumbnail, six calls per
      // capture.
      for (const std::string& suffix :
           {std::string(), std::string(".orig.png"), std::string(".json"),
            std::string(".poster.jpg"), std::string(".cursor.json")}) {
        const std::string file =
            suffix.empty() ? r.fileName.toStdString() : r.id.toStdString() + suffix;
        ::unlink((base + file).c_str());
      }
      ::unlink((base + "thumbs/" + r.id.toStdString() + ".jpg").c_str());
      // The row goes after its files, in a transaction of its own. A pass cut short between the
      // two leaves a row that the next pass would select again, not files without a row.
      raw.exec("BEGIN IMMEDIATE");
      bindText(remove, 1, r.id);
      sqlite3_step(remove);
      sqlite3_reset(remove);
      raw.exec("COMMIT");
    }
    sqlite3_finalize(remove);
    if (expired.size() != kExpired) state.SkipWithError("wrong purge count");
  }
  state.SetItemsProcessed(state.iterations() * kExpired);
}

}  // namespace

// One iteration already makes 100,000 commits. The read benchmarks below set no count, so the
// library picks one for them.
BENCHMARK(BM_Insert100k_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Insert100k_Peer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Latest_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Latest_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentFirstPage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentFirstPage_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentUploads5_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentUploads5_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OlderThanHalf_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderThanHalf_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Purge10k_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Purge10k_Peer)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Initialize removes the flags it knows from argv, so whatever is left is a mistyped or unknown
  // option and ends the run with status 1 before anything is measured.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
