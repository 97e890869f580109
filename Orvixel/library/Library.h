#pragma once

#include "Orvixel/library/CaptureRecord.h"
#include "Orvixel/library/HistoryStore.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QSet>

#include <memory>
#include <mutex>

namespace orvixel {

// A file of the library could not be written (the description says why).
class FileWriteError : public Error {
 public:
  using Error::Error;
};

// The capture library on disk: every capture file, its thumbnail and sidecar files, and the
// history database. Its fields never change after creation, so every method may run on any
// thread; database work goes through the store's serialized connection. Files are always
// written before the rows that point to them, each file atomically (a temporary name in the same
// folder, then a rename), readable by the user only; the folders are private to the user.
class Library {
 public:
  // `$XDG_DATA_HOME/Orvixel`.
  static QString libraryRoot();

  // Creates the root, "Captures" and "Captures/thumbs" (existing folders are fine), then opens
  // and migrates "library.sqlite" in the root, or an in-memory database when `inMemory`.
  // Throws FileWriteError or db::DatabaseError.
  Library(const QString& root, bool inMemory);

  const QString& root() const { return root_; }
  const QString& captures() const { return captures_; }
  const QString& thumbs() const { return thumbs_; }
  // Raw movies while a recording runs.
  QString recordings() const;
  QString wallpapers() const;
  QString attachments() const;
  HistoryStore& store() const { return *store_; }

  QString captureFilePath(const CaptureRecord& record) const;
  QString thumbnailPath(const QString& id) const;

  // Stores a new screenshot (PNG, or JPEG at quality 0.9) at 72 × scale dpi, its 256-pixel
  // thumbnail, then its row. When the row cannot be inserted the two files are removed again.
  CaptureRecord saveImageCapture(const QImage& image, bool jpeg, double scale) const;
  // Stores an edit: keeps the unannotated image once as id.orig.png, rewrites the capture file,
  // the editor document id.json and the thumbnail, then updates the row's size.
  CaptureRecord saveEditedCapture(const CaptureRecord& record, const QImage& flattened,
                                  const QJsonObject& document, double scale) const;
  // The thumbnail and sidecars the library keeps beside a capture's file (whether or not they
  // exist yet): the unannotated original, the editor document, the poster, the pointer track.
  QStringList sidecarFiles(const CaptureRecord& record) const;
  // Removes the capture file, thumbnail and sidecars that exist; never fails; the row stays.
  void deleteCaptureFiles(const CaptureRecord& record) const;
  // Deletes a capture the user asked to delete: its files, then its row. Throws when the row
  // cannot be removed (the files are gone by then; the row stays listed).
  void deleteCapture(const CaptureRecord& record) const;
  // Deletes the files of every capture created more than `days` × 24 h before `now`, and their
  // rows unless uploaded (an uploaded row keeps its link). Captures whose upload is running are
  // left alone. Returns the number of old rows read; fewer than 1 day does nothing.
  qint64 purgeExpired(int days, const QDateTime& now) const;

  // The captures whose upload runs: one upload per capture at a time, and the purge never
  // deletes a capture in this set (checked and deleted under the same lock). beginUpload is
  // false when the capture's upload already runs.
  bool beginUpload(const QString& captureId) const;
  void endUpload(const QString& captureId) const;

  // File names a person reads. formatFileName expands the template's %-tokens with the date in
  // local time; fileNameForRecord is the title as typed, else the user's template expanded.
  static QString formatFileName(const QString& fileNameTemplate, const QDateTime& date);
  static QString fileNameForRecord(const CaptureRecord& record);
  // fileNameForRecord made into one safe file-name component (titles are free text).
  static QString fileNameBaseForRecord(const CaptureRecord& record);
  // The safe base plus "@Nx" for high-resolution screenshots when `suffix2x` is on.
  QString exportName(const CaptureRecord& record) const;
  // Copies (never moves) the capture file into `folder` under its export name, numbering
  // " (2)", " (3)"... instead of replacing anything there; returns the new file's path.
  QString exportCapture(const CaptureRecord& record, const QString& folder) const;

 private:
  QString root_;
  QString captures_;
  QString thumbs_;
  std::unique_ptr<HistoryStore> store_;
  mutable std::mutex uploadsLock_;
  mutable QSet<QString> uploading_;
};

}  // namespace orvixel
