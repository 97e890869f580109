#pragma once

#include "Orvixel/library/CaptureRecord.h"
#include "platform/db/Database.h"
#include "platform/db/Observation.h"
#include "platform/db/RowListObservation.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace orvixel {

// The history database: one row per capture and the state of unfinished multipart uploads.
// Every operation is one read or one write on the single serialized connection, so it may be
// called from any thread; it blocks until done and throws db::DatabaseError. Updates and deletes
// of an unknown identifier change nothing and do not fail.
class HistoryStore {
 public:
  // One resumable multipart upload; its part ETags are rows of `upload_part`.
  struct Multipart {
    QString uploadId;
    qint64 partSize = 0;
    qint64 partCount = 0;
    QDateTime createdAt;
    bool operator==(const Multipart&) const = default;
  };
  using PartETags = QMap<qint64, QString>;  // part number -> ETag

  // All rows of `capture`, newest first, optionally of one kind: the query the History window
  // observes and `latest` reads the first row of.
  struct RecordQuery {
    std::optional<QString> kind;
    // Runs the query inside a read; `limit` stops after that many rows (none: all).
    QList<CaptureRecord> fetch(db::Connection& connection,
                               std::optional<qsizetype> limit = std::nullopt) const;
    const char* sql() const;
    // The same query in the forms an observation keeps up to date row by row.
    db::RowListQuery<CaptureRecord> observed() const;
  };
  using RecordsObservation = db::RowListObservation<CaptureRecord>;

  // With a path: opens (creating when missing) that database file; without one: a fresh
  // in-memory database. Then migrates. Throws when the file cannot be opened or a migration fails.
  explicit HistoryStore(const std::optional<QString>& path);

  // The connection, for callers that run several statements in one read or write.
  db::Database& db() const { return *db_; }
  const std::shared_ptr<db::Database>& database() const { return db_; }

  void insertRecord(const CaptureRecord& record) const;
  void updateUpload(const CaptureRecord& record) const;
  void updateSize(const CaptureRecord& record) const;
  void updateTitle(const QString& id, const std::optional<QString>& title) const;
  void updateOCRText(const QString& id, const QString& text) const;
  // True when a row was deleted; its multipart and part rows go with it.
  bool deleteRecord(const QString& id) const;

  static RecordQuery recentRequest(const std::optional<QString>& kind = std::nullopt);
  // A live observation of recentRequest(kind): see db::Observation for when results arrive.
  // Create it on the main thread; `value()` is the newest-first list.
  std::unique_ptr<RecordsObservation> observeRecent(const std::optional<QString>& kind,
                                                    QObject* parent = nullptr) const;
  std::optional<CaptureRecord> latest(const std::optional<QString>& kind = std::nullopt) const;
  // Rows holding a share link, newest first, whatever their upload state.
  QList<CaptureRecord> recentUploads(qsizetype limit) const;
  // Rows created strictly before `date`, in no particular order.
  QList<CaptureRecord> olderThan(const QDateTime& date) const;

  std::optional<std::pair<Multipart, PartETags>> loadMultipart(const QString& captureId) const;
  void saveMultipart(const QString& captureId, const Multipart& multipart) const;
  void savePart(const QString& captureId, qint64 partNumber, const QString& etag) const;
  void deleteMultipart(const QString& captureId) const;
  // Each multipart row whose capture row exists, with the multipart row's own date.
  QList<std::pair<CaptureRecord, QDateTime>> pendingMultiparts() const;

  // The multipart operations on a connection the caller already holds in a read or write.
  static std::optional<std::pair<Multipart, PartETags>> loadMultipart(db::Connection& connection,
                                                                      const QString& captureId);
  static void saveMultipart(db::Connection& connection, const QString& captureId,
                            const Multipart& multipart);
  static void savePart(db::Connection& connection, const QString& captureId, qint64 partNumber,
                       const QString& etag);
  static void deleteMultipart(db::Connection& connection, const QString& captureId);

 private:
  std::shared_ptr<db::Database> db_;
};

}  // namespace orvixel
