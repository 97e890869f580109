/*
 * Keeps the capture rows and the state of multipart uploads in one database, which the constructor
 * opens and migrates before anything else can use it. Reads and writes run inside the database's
 * read and write blocks. The static multipart functions take a connection, so a caller can combine
 * them with other statements in one block, and the member overloads wrap them. RecordQuery stands
 * for the newest-first list and serves both direct fetches and the observed form, whose C++
 * predicates have to agree with its SQL.
 */
#include "Orvixel/library/HistoryStore.h"

#include "platform/db/Migrator.h"

namespace orvixel {

using db::Connection;
using db::Statement;

namespace {

// Has no title column, because kAddTitle adds it in a migration of its own. Naming it here as well
// would make that ALTER TABLE fail on a new database.
constexpr auto kCreateCapture =
    "CREATE TABLE capture ("
    "id TEXT PRIMARY KEY, "
    "created_at DATETIME NOT NULL, "
    "kind TEXT NOT NULL, "
    "file_name TEXT NOT NULL, "
    "width INTEGER, "
    "height INTEGER, "
    "duration_ms INTEGER, "
    "size_bytes INTEGER NOT NULL, "
    "upload_id TEXT, "
    "share_url TEXT, "
    "upload_state TEXT NOT NULL DEFAULT 'none', "
    "ocr_text TEXT)";
// Matches the newest-first order of the list queries and also serves the date comparison of
// kOlderThan.
constexpr auto kCreateCaptureIndex = "CREATE INDEX capture_created ON capture(created_at DESC);";
constexpr auto kAddTitle = "ALTER TABLE capture ADD COLUMN title TEXT";
// The primary key allows one multipart upload per capture. With foreign keys enforced, deleting a
// capture deletes this row, and that in turn deletes its upload_part rows.
constexpr auto kCreateMultipart =
    "CREATE TABLE multipart ("
    "capture_id TEXT PRIMARY KEY REFERENCES capture(id) ON DELETE CASCADE, "
    "upload_id TEXT NOT NULL, "
    "part_size INTEGER NOT NULL, "
    "part_count INTEGER NOT NULL, "
    "created_at DATETIME NOT NULL)";
constexpr auto kCreateUploadPart =
    "CREATE TABLE upload_part ("
    "capture_id TEXT NOT NULL REFERENCES multipart(capture_id) ON DELETE CASCADE, "
    "part_number INTEGER NOT NULL, "
    "etag TEXT NOT NULL, "
    "PRIMARY KEY (capture_id, part_number))";

// The column list, the thirteen placeholders and the arguments in insertRecord have to stay in the
// same order.
constexpr auto kInsertRecord =
    "INSERT INTO capture (id, created_at, kind, file_name, width, height, duration_ms, "
    "size_bytes, upload_id, share_url, upload_state, ocr_text, title) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr auto kUpdateUpload =
    "UPDATE capture SET upload_state = ?, upload_id = ?, share_url = ? WHERE id = ?";
constexpr auto kUpdateSize =
    "UPDATE capture SET width = ?, height = ?, size_bytes = ? WHERE id = ?";
constexpr auto kUpdateTitle = "UPDATE capture SET title = ? WHERE id = ?";
constexpr auto kUpdateOCRText = "UPDATE capture SET ocr_text = ? WHERE id = ?";
constexpr auto kDeleteRecord = "DELETE FROM capture WHERE id = ?";
constexpr auto kRecent = "SELECT * FROM capture ORDER BY created_at DESC";
constexpr auto kRecentOfKind = "SELECT * FROM capture WHERE kind = ? ORDER BY created_at DESC";
// The observed forms of the two above: with each row's rowid, and one row by its rowid.
constexpr auto kObservedRecent =
    "SELECT rowid AS observed_rowid, * FROM capture ORDER BY created_at DESC";
// The primary key is text, so the rowid is a separate hidden column that * leaves out; it has to
// be selected by name.
constexpr auto kObservedRecentOfKind =
    "SELECT rowid AS observed_rowid, * FROM capture WHERE kind = ? ORDER BY created_at DESC";
// Has no condition on the kind: the caller learns the row's present content and the selects
// predicate decides whether it belongs to the list.
constexpr auto kObservedRow = "SELECT rowid AS observed_rowid, * FROM capture WHERE rowid = ?";
constexpr auto kRecentUploads =
    "SELECT * FROM capture WHERE share_url IS NOT NULL ORDER BY created_at DESC LIMIT ?";
constexpr auto kOlderThan = "SELECT * FROM capture WHERE created_at < ?";
constexpr auto kRecordById = "SELECT * FROM capture WHERE id = ?";
constexpr auto kLoadMultipart = "SELECT * FROM multipart WHERE capture_id = ?";
constexpr auto kLoadParts = "SELECT part_number, etag FROM upload_part WHERE capture_id = ?";
// The values follow the column order of kCreateMultipart. Replacing deletes the old row first, so
// with foreign keys enforced saving a capture's multipart again also drops the parts recorded for
// it.
constexpr auto kSaveMultipart = "INSERT OR REPLACE INTO multipart VALUES (?, ?, ?, ?, ?)";
// Saving a part number again replaces its etag, so a repeated part does not fail on the primary
// key.
constexpr auto kSavePart = "INSERT OR REPLACE INTO upload_part VALUES (?, ?, ?)";
constexpr auto kDeleteMultipart = "DELETE FROM multipart WHERE capture_id = ?";
constexpr auto kPendingMultiparts = "SELECT capture_id, created_at FROM multipart";

QList<CaptureRecord> allRecords(Statement& statement) {
  QList<CaptureRecord> records;
  while (statement.step()) records.push_back(CaptureRecord::fromRow(statement));
  return records;
}

db::Migrator historyMigrations() {
  db::Migrator migrator;
  // Registered in this order on purpose: the title column precedes the multipart tables.
  migrator.registerMigration(QStringLiteral("v1"), [](Connection& connection) {
    connection.execute(kCreateCapture);
    connection.execute(kCreateCaptureIndex);
  });
  migrator.registerMigration(QStringLiteral("v3-title"),
                             [](Connection& connection) { connection.execute(kAddTitle); });
  migrator.registerMigration(QStringLiteral("v2-multipart"), [](Connection& connection) {
    connection.execute(kCreateMultipart);
    connection.execute(kCreateUploadPart);
  });
  return migrator;
}

}  // namespace

// The migration runs in the constructor so that later statements can rely on the title column and
// the multipart tables.
HistoryStore::HistoryStore(const std::optional<QString>& path) : db_(db::Database::open(path)) {
  historyMigrations().migrate(*db_);
}

// An identifier that is already present violates the primary key; the existing row is not
// replaced.
void HistoryStore::insertRecord(const CaptureRecord& r) const {
  db_->write([&](Connection& connection) {
    connection.execute(kInsertRecord, r.id, r.createdAt, r.kind, r.fileName, r.width, r.height,
                       r.durationMs, r.sizeBytes, r.uploadId, r.shareUrl, r.uploadState, r.ocrText,
                       r.title);
  });
}

// Writes the three upload columns alone, so a caller holding an older copy of the record does not
// undo a title or recognised text saved meanwhile. If the row has been deleted, the update matches
// nothing.
void HistoryStore::updateUpload(const CaptureRecord& r) const {
  db_->write([&](Connection& connection) {
    connection.execute(kUpdateUpload, r.uploadState, r.uploadId, r.shareUrl, r.id);
  });
}

// Leaves the other columns alone for the same reason as updateUpload.
void HistoryStore::updateSize(const CaptureRecord& r) const {
  db_->write([&](Connection& connection) {
    connection.execute(kUpdateSize, r.width, r.height, r.sizeBytes, r.id);
  });
}

// A record without a title gets its export name from the template again.
void HistoryStore::updateTitle(const QString& id, const std::optional<QString>& title) const {
  db_->write([&](Connection& connection) { connection.execute(kUpdateTitle, title, id); });
}

void HistoryStore::updateOCRText(const QString& id, const QString& text) const {
  db_->write([&](Connection& connection) { connection.execute(kUpdateOCRText, text, id); });
}

// True when a row was deleted, false when the identifier was unknown.
bool HistoryStore::deleteRecord(const QString& id) const {
  return db_->write(
      [&](Connection& connection) { return connection.execute(kDeleteRecord, id) > 0; });
}

const char* HistoryStore::RecordQuery::sql() const {
  return kind ? kRecentOfKind : kRecent;
}

QList<CaptureRecord> HistoryStore::RecordQuery::fetch(Connection& connection,
                                                      std::optional<qsizetype> limit) const {
  Statement statement = connection.prepare(sql());
  // Only the kind's query has a placeholder; the choice in sql() and this test have to agree.
  if (kind) statement.bind(1, *kind);
  QList<CaptureRecord> records;
  // The limit is tested before the step, so a limit of 1 steps once and a limit of 0 reads no row.
  while ((!limit || records.size() < *limit) && statement.step())
    records.push_back(CaptureRecord::fromRow(statement));
  return records;
}

HistoryStore::RecordQuery HistoryStore::recentRequest(const std::optional<QString>& kind) {
  return RecordQuery{kind};
}

// Describes the same list for observation: the whole list, one row by its rowid, and the
// membership, order and key of a record. A change to the SQL's condition or order has to be
// repeated in the predicates.
db::RowListQuery<CaptureRecord> HistoryStore::RecordQuery::observed() const {
  using Entry = db::RowWithId<CaptureRecord>;
  const auto entryOf = [](const Statement& row) {
    return Entry{row.integer("observed_rowid"), CaptureRecord::fromRow(row)};
  };
  db::RowListQuery<CaptureRecord> query;
  query.table = QStringLiteral("capture");
  // The kind is captured by value because the functions outlive this object; observeRecent calls
  // observed() on a temporary.
  query.all = [kind = kind, entryOf](Connection& connection) {
    Statement statement = connection.prepare(kind ? kObservedRecentOfKind : kObservedRecent);
    if (kind) statement.bind(1, *kind);
    QList<Entry> entries;
    while (statement.step()) entries.push_back(entryOf(statement));
    return entries;
  };
  query.one = [entryOf](Connection& connection, qint64 rowid) -> std::optional<Entry> {
    Statement statement = connection.prepare(kObservedRow);
    statement.bind(1, rowid);
    // The row may have been deleted by the time it is looked up.
    if (!statement.step()) return std::nullopt;
    return entryOf(statement);
  };
  // The WHERE clause of the kind's query.
  query.selects = [kind = kind](const CaptureRecord& record) {
    return !kind || record.kind == *kind;
  };
  // Newest first, as the query's ORDER BY.
  query.before = [](const CaptureRecord& a, const CaptureRecord& b) {
    // Strictly newer, so of two captures with equal times neither comes before the other, as a
    // sort predicate requires.
    return a.createdAt > b.createdAt;
  };
  query.key = [](const CaptureRecord& record) { return record.id; };
  return query;
}

std::unique_ptr<HistoryStore::RecordsObservation> HistoryStore::observeRecent(
    const std::optional<QString>& kind, QObject* parent) const {
  return std::make_unique<RecordsObservation>(db_, recentRequest(kind).observed(), parent);
}

std::optional<CaptureRecord> HistoryStore::latest(const std::optional<QString>& kind) const {
  return db_->read([&](Connection& connection) -> std::optional<CaptureRecord> {
    // The query is ordered newest first, so its first row is the answer and the rest is never
    // stepped through.
    QList<CaptureRecord> first = recentRequest(kind).fetch(connection, 1);
    if (first.isEmpty()) return std::nullopt;
    return first.front();
  });
}

// Newest first, leaving out captures without a share URL. SQLite takes a negative limit as no
// limit.
QList<CaptureRecord> HistoryStore::recentUploads(qsizetype limit) const {
  return db_->read([&](Connection& connection) {
    Statement statement = connection.prepare(kRecentUploads);
    statement.bind(1, qint64(limit));
    return allRecords(statement);
  });
}

// Strictly older: a capture made exactly at the date is not included. The query sets no order, so
// callers cannot rely on one.
QList<CaptureRecord> HistoryStore::olderThan(const QDateTime& date) const {
  return db_->read([&](Connection& connection) {
    Statement statement = connection.prepare(kOlderThan);
    statement.bind(1, date);
    return allRecords(statement);
  });
}

// Gives none when the capture has no multipart row. A multipart without any saved part comes back
// with an empty part map, so the two cases stay distinct.
std::optional<std::pair<HistoryStore::Multipart, HistoryStore::PartETags>>
HistoryStore::loadMultipart(Connection& connection, const QString& captureId) {
  Multipart multipart;
  {
    // The inner scope ends this statement before the one for the parts is prepared.
    Statement row = connection.prepare(kLoadMultipart);
    row.bind(1, captureId);
    if (!row.step()) return std::nullopt;
    multipart.uploadId = row.text("upload_id");
    multipart.partSize = row.integer("part_size");
    multipart.partCount = row.integer("part_count");
    multipart.createdAt = row.date("created_at");
  }
  PartETags parts;
  Statement partRows = connection.prepare(kLoadParts);
  partRows.bind(1, captureId);
  while (partRows.step()) parts.insert(partRows.integer("part_number"), partRows.text("etag"));
  return std::make_pair(multipart, parts);
}

void HistoryStore::saveMultipart(Connection& connection, const QString& captureId,
                                 const Multipart& m) {
  connection.execute(kSaveMultipart, captureId, m.uploadId, m.partSize, m.partCount, m.createdAt);
}

// The multipart row has to be saved before its parts, since each part refers to it and foreign key
// enforcement would refuse the insert.
void HistoryStore::savePart(Connection& connection, const QString& captureId, qint64 partNumber,
                            const QString& etag) {
  connection.execute(kSavePart, captureId, partNumber, etag);
}

// The upload_part rows are not deleted here; they go through the cascade declared in
// kCreateUploadPart.
void HistoryStore::deleteMultipart(Connection& connection, const QString& captureId) {
  connection.execute(kDeleteMultipart, captureId);
}

std::optional<std::pair<HistoryStore::Multipart, HistoryStore::PartETags>>
HistoryStore::loadMultipart(const QString& captureId) const {
  // Both queries run within one read block, on the same connection.
  return db_->read([&](Connection& connection) { return loadMultipart(connection, captureId); });
}

void HistoryStore::saveMultipart(const QString& captureId, const Multipart& multipart) const {
  db_->write([&](Connection& connection) { saveMultipart(connection, captureId, multipart); });
}

void HistoryStore::savePart(const QString& captureId, qint64 partNumber,
                            const QString& etag) const {
  db_->write([&](Connection& connection) { savePart(connection, captureId, partNumber, etag); });
}

void HistoryStore::deleteMultipart(const QString& captureId) const {
  db_->write([&](Connection& connection) { deleteMultipart(connection, captureId); });
}

// Pairs each capture with the time its multipart was created, not the time of the capture itself.
QList<std::pair<CaptureRecord, QDateTime>> HistoryStore::pendingMultiparts() const {
  return db_->read([](Connection& connection) {
    QList<std::pair<QString, QDateTime>> rows;
    {
      // The identifiers are collected first so that this statement is finished before the captures
      // are queried one by one.
      Statement statement = connection.prepare(kPendingMultiparts);
      while (statement.step())
        rows.push_back({statement.text("capture_id"), statement.date("created_at")});
    }
    QList<std::pair<CaptureRecord, QDateTime>> pending;
    for (const auto& [captureId, startedAt] : rows) {
      Statement record = connection.prepare(kRecordById);
      record.bind(1, captureId);
      // A multipart whose capture row cannot be found is left out of the result.
      if (record.step()) pending.push_back({CaptureRecord::fromRow(record), startedAt});
    }
    return pending;
  });
}

}  // namespace orvixel
