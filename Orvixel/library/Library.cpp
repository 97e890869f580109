/*
 * Keeps capture files, their sidecars and the history rows in step on disk. A save writes the
 * files first and inserts or updates the row last, so a stored row refers to files that were
 * already written. File contents pass through one atomic write helper that throws FileWriteError
 * with a reason, apart from thumbnails, which have their own writer. Deletion goes the other way,
 * files before row. The set of running uploads is the only state that changes after construction,
 * and its mutex also covers the purge's check and deletion of each record.
 */
#include "Orvixel/library/Library.h"

#include "Orvixel/core/Thumbnail.h"
#include "platform/core/Tasks.h"
#include "platform/imageio/ExactCodec.h"
#include "platform/imageio/PngEncoder.h"
#include "platform/log/Loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>
#include <functional>

namespace orvixel {

namespace {

constexpr int kThumbnailSize = 256;
constexpr int kJpegQuality = 90;
constexpr auto kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr auto kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// mkpath succeeds on an existing folder, so the permissions are tightened again each time a
// library is opened, not only when the folder is created.
void makePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path) || !QFile::setPermissions(path, kPrivateFolder))
    throw FileWriteError(QStringLiteral("The folder %1 could not be created.").arg(path));
}

[[noreturn]] void failWrite(const QString& path, const QString& reason) {
  throw FileWriteError(
      QStringLiteral("The file %1 couldn't be saved: %2").arg(QFileInfo(path).fileName(), reason));
}

// Qt stores resolution in dots per meter, and an inch is 0.0254 m: scale 2 means 144 dpi, 144 /
// 0.0254 = 5669.3, stored as 5669. The caller's image keeps its own resolution because only the
// copy is changed.
QImage withResolution(const QImage& image, double scale) {
  QImage copy = image;
  const int dotsPerMeter = int(std::lround(72.0 * scale / 0.0254));
  copy.setDotsPerMeterX(dotsPerMeter);
  copy.setDotsPerMeterY(dotsPerMeter);
  return copy;
}

// Writes through a temporary file in the same folder renamed into place, so the name never
// holds a partial file, and a crash leaves the previous content.
// `write` returns what went wrong, or an empty text.
void writeAtomically(const QString& path, const std::function<QString(QSaveFile&)>& write) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) failWrite(path, file.errorString());
  // Set while the temporary file is still empty, so no content is ever written under wider
  // permissions; the rename keeps this mode.
  file.setPermissions(kPrivateFile);
  if (const QString reason = write(file); !reason.isEmpty()) {
    file.cancelWriting();
    failWrite(path, reason);
  }
  if (!file.commit()) failWrite(path, file.errorString());
}

// PNG is encoded in memory first, so an empty result means the encoder failed and a short write
// means the file did. JPEG goes straight into the file, so the file's own error state has to tell
// the two apart.
void writeImageFile(const QString& path, const QImage& image, bool jpeg, double scale) {
  writeAtomically(path, [&](QSaveFile& file) {
    if (!jpeg) {
      const QByteArray png = encodePng(image, 72.0 * scale);
      if (png.isEmpty()) return QStringLiteral("the image could not be encoded");
      return file.write(png) == png.size() ? QString() : file.errorString();
    }
    if (writeJpeg(file, withResolution(image, scale), kJpegQuality)) return QString();
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QStringLiteral("the image could not be encoded");
  });
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  writeAtomically(path, [&](QSaveFile& file) {
    return file.write(bytes) == bytes.size() ? QString() : file.errorString();
  });
}

std::optional<qint64> fileSize(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  return info.size();
}

}  // namespace

QString Library::libraryRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Orvixel");
}

// `captures_` is built from `root_` and `thumbs_` from `captures_`, so the members must stay
// declared in that order. The folders must exist before the store opens its database inside the
// root.
Library::Library(const QString& root, bool inMemory)
    : root_(QDir::cleanPath(root)),
      captures_(root_ + QStringLiteral("/Captures")),
      thumbs_(captures_ + QStringLiteral("/thumbs")) {
  for (const QString& folder : {root_, captures_, thumbs_}) makePrivateFolder(folder);
  std::optional<QString> databasePath;
  if (!inMemory) {
    databasePath = root_ + QStringLiteral("/library.sqlite");
    // Made empty and private before SQLite creates it (its journals take the same mode).
    if (!QFileInfo::exists(*databasePath)) {
      QFile file(*databasePath);
      if (file.open(QIODevice::WriteOnly)) file.setPermissions(kPrivateFile);
    }
  }
  store_ = std::make_unique<HistoryStore>(databasePath);
}

QString Library::recordings() const {
  return root_ + QStringLiteral("/Recordings");
}
QString Library::wallpapers() const {
  return root_ + QStringLiteral("/Wallpapers");
}
QString Library::attachments() const {
  return root_ + QStringLiteral("/Attachments");
}

QString Library::captureFilePath(const CaptureRecord& record) const {
  return captures_ + QChar('/') + record.fileName;
}

QString Library::thumbnailPath(const QString& id) const {
  return thumbs_ + QChar('/') + id + QStringLiteral(".jpg");
}

CaptureRecord Library::saveImageCapture(const QImage& image, bool jpeg, double scale) const {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  CaptureRecord record;
  record.id = id;
  record.fileName = id + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"));
  const QString path = captureFilePath(record);
  const QString thumbnail = thumbnailPath(id);
  // The thumbnail is made from the image in memory beside the encoding of the file; it is
  // removed again when the file cannot be written, so a failed save leaves neither.
  QFuture<void> thumbnailWritten =
      startInBackground([&image, &thumbnail] { writeThumbnail(image, thumbnail, kThumbnailSize); });
  try {
    writeImageFile(path, image, jpeg, scale);
  } catch (...) {
    // The background task refers to `image` and `thumbnail` by reference, so it must finish before
    // this frame unwinds. Waiting also keeps it from writing the thumbnail after the removal
    // below.
    thumbnailWritten.waitForFinished();
    QFile::remove(thumbnail);
    throw;
  }
  thumbnailWritten.waitForFinished();

  record.createdAt = QDateTime::currentDateTimeUtc();
  record.kind = QStringLiteral("image");
  record.width = image.width();
  record.height = image.height();
  record.sizeBytes = fileSize(path).value_or(0);
  record.uploadState = QStringLiteral("none");
  try {
    store_->insertRecord(record);
  } catch (const std::exception& error) {
    // Without its row nothing would ever find or remove these files.
    QFile::remove(path);
    QFile::remove(thumbnail);
    libraryLog().error(QStringLiteral("capture %1 not stored: %2").arg(id, describeError(error)));
    throw;
  }
  return record;
}

CaptureRecord Library::saveEditedCapture(const CaptureRecord& record, const QImage& flattened,
                                         const QJsonObject& document, double scale) const {
  const QString path = captureFilePath(record);
  const QString original = captures_ + QChar('/') + record.id + QStringLiteral(".orig.png");
  // Only the first edit finds no original. Later edits skip this block, since the capture file
  // then already holds annotations and would replace the clean picture. A PNG is copied byte for
  // byte, while other formats are decoded and stored again as PNG.
  if (!QFileInfo::exists(original)) {
    if (QFileInfo(record.fileName).suffix() == QStringLiteral("png")) {
      QFile source(path);
      if (!source.open(QIODevice::ReadOnly)) failWrite(original, source.errorString());
      writeBytes(original, source.readAll());
    } else {
      QImageReader reader(path);
      pinImageFormat(reader);
      const QImage unannotated = reader.read();
      if (!unannotated.isNull()) writeImageFile(original, unannotated, false, scale);
    }
  }

  const bool jpeg = QFileInfo(record.fileName).suffix() == QStringLiteral("jpg");
  // This replaces the unannotated pixels, so it has to come after the original was kept. The
  // format follows the existing suffix, so the row's file name stays valid.
  writeImageFile(path, flattened, jpeg, scale);
  writeBytes(captures_ + QChar('/') + record.id + QStringLiteral(".json"),
             QJsonDocument(document).toJson(QJsonDocument::Compact));
  writeThumbnail(flattened, thumbnailPath(record.id), kThumbnailSize);

  CaptureRecord updated = record;
  updated.width = flattened.width();
  updated.height = flattened.height();
  // If the size cannot be read back, the previous one is kept.
  updated.sizeBytes = fileSize(path).value_or(record.sizeBytes);
  store_->updateSize(updated);
  return updated;
}

// Sidecar names come from the record's id, not its file name. The capture file itself is not in
// the list, so deleteCaptureFiles removes it separately.
QStringList Library::sidecarFiles(const CaptureRecord& record) const {
  const QString sidecar = captures_ + QChar('/') + record.id;
  return {thumbnailPath(record.id),
          sidecar + QStringLiteral(".orig.png"),
          sidecar + QStringLiteral(".json"),
          sidecar + QStringLiteral(".json.bad"),
          sidecar + QStringLiteral(".poster.jpg"),
          sidecar + QStringLiteral(".cursor.json")};
}

void Library::deleteCaptureFiles(const CaptureRecord& record) const {
  QFile::remove(captureFilePath(record));
  for (const QString& path : sidecarFiles(record)) QFile::remove(path);
}

void Library::deleteCapture(const CaptureRecord& record) const {
  deleteCaptureFiles(record);
  store_->deleteRecord(record.id);
}

qint64 Library::purgeExpired(int days, const QDateTime& now) const {
  if (days < 1) return 0;
  // The widening to qint64 comes before the multiplication: 30 days give 2,592,000 seconds, but
  // from 24,856 days on the product would overflow a 32-bit int.
  const QDateTime cutoff = now.addSecs(-qint64(days) * 86400);
  const QList<CaptureRecord> expired = store_->olderThan(cutoff);
  for (const CaptureRecord& record : expired) {
    // The uploader is still reading this file and writing its part rows.
    std::lock_guard guard(uploadsLock_);
    if (record.uploadState == QStringLiteral("uploading") || uploading_.contains(record.id))
      continue;
    deleteCaptureFiles(record);
    // An uploaded row stays, so later purges read and count it again. With five old rows, one
    // uploading and one uploaded, three rows are deleted and the result is still 5.
    if (record.uploadState != QStringLiteral("uploaded")) store_->deleteRecord(record.id);
  }
  return expired.size();
}

// Test and insert happen under one lock, so of two simultaneous callers only one gets true. A
// caller that got false must not call endUpload, which would release the other's claim.
bool Library::beginUpload(const QString& captureId) const {
  std::lock_guard guard(uploadsLock_);
  if (uploading_.contains(captureId)) return false;
  uploading_.insert(captureId);
  return true;
}

void Library::endUpload(const QString& captureId) const {
  std::lock_guard guard(uploadsLock_);
  uploading_.remove(captureId);
}

}  // namespace orvixel
