#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

namespace orvixel {

namespace db {
class Statement;
}

// One capture of the library: a row of the table `capture`, passed by value. The identifier is
// an upper-case UUID and the base name of every file of the capture.
struct CaptureRecord {
  QString id;
  QDateTime createdAt;
  QString kind;  // "image", "video" or "gif"
  QString fileName;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> durationMs;
  qint64 sizeBytes = 0;
  std::optional<QString> uploadId;
  std::optional<QString> shareUrl;
  QString uploadState = QStringLiteral("none");  // "none", "uploading", "uploaded" or "failed"
  std::optional<QString> ocrText;
  std::optional<QString> title;

  // All thirteen fields. Dates compare as instants; one read back from the database carries
  // milliseconds only.
  bool operator==(const CaptureRecord& other) const = default;

  // A recording or a GIF: played rather than annotated.
  bool isMovie() const { return kind == QLatin1String("video") || kind == QLatin1String("gif"); }

  // Decodes the current row of a statement that selected whole `capture` rows, by column name.
  static CaptureRecord fromRow(const db::Statement& row);
};

size_t qHash(const CaptureRecord& record, size_t seed = 0);

}  // namespace orvixel

Q_DECLARE_METATYPE(orvixel::CaptureRecord)
