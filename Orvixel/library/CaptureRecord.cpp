/*
 * Maps a database row to a CaptureRecord by column name and hashes a record over the same fields
 * that its equality compares.
 */
#include "Orvixel/library/CaptureRecord.h"

#include "platform/db/Statement.h"

namespace orvixel {

namespace {
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
  using ::qHash;
  // An absent value hashes as -1 and may collide with a present -1; equality still tells the two
  // apart.
  return value ? qHash(*value, seed) : qHash(-1, seed);
}
}  // namespace

CaptureRecord CaptureRecord::fromRow(const db::Statement& row) {
  CaptureRecord record;
  // Lookup by name leaves the column order free and lets a query add columns, as the observed
  // queries of HistoryStore do with observed_rowid.
  record.id = row.text("id");
  record.createdAt = row.date("created_at");
  record.kind = row.text("kind");
  record.fileName = row.text("file_name");
  record.width = row.optionalInteger("width");
  record.height = row.optionalInteger("height");
  record.durationMs = row.optionalInteger("duration_ms");
  record.sizeBytes = row.integer("size_bytes");
  record.uploadId = row.optionalText("upload_id");
  record.shareUrl = row.optionalText("share_url");
  record.uploadState = row.text("upload_state");
  record.ocrText = row.optionalText("ocr_text");
  record.title = row.optionalText("title");
  return record;
}

// Each step's result seeds the next, so the order of the optional fields matters.
size_t qHash(const CaptureRecord& r, size_t seed) {
  size_t h = qHashMulti(seed, r.id, r.createdAt, r.kind, r.fileName, r.sizeBytes, r.uploadState);
  h = hashOptional(r.width, h);
  h = hashOptional(r.height, h);
  h = hashOptional(r.durationMs, h);
  h = hashOptional(r.uploadId, h);
  h = hashOptional(r.shareUrl, h);
  h = hashOptional(r.ocrText, h);
  return hashOptional(r.title, h);
}

}  // namespace orvixel
