/*
 * Gives history tests a library in a temporary folder with in-memory defaults, and helpers that
 * make records and store them. A test builds a record with a chosen age and kind, then stores it
 * with or without a file on disk.
 */
#pragma once

#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orvixel::test {

// Kinds other than image and gif get the mp4 extension. The size of 9 matches the nine bytes that
// store() writes.
inline CaptureRecord historyRecord(const QString& id, const QString& kind, qint64 minutesAgo) {
  CaptureRecord record;
  record.id = id;
  record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
  record.kind = kind;
  record.fileName = id + (kind == "image" ? ".png" : kind == "gif" ? ".gif" : ".mp4");
  record.sizeBytes = 9;
  return record;
}

// A library in a temporary folder over an in-memory database, with registered defaults.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store must be in place before the defaults are registered in it.
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    library = std::make_unique<Library>(root.path(), true);
    access = std::make_unique<StoredLibraryAccess>(*library);
  }

  // Inserts the row, with its file (and thumbnail) written first when asked.
  CaptureRecord store(const CaptureRecord& record, bool withFile = true) {
    if (withFile) {
      QFile file(library->captureFilePath(record));
      file.open(QIODevice::WriteOnly);
      file.write("capture!!");
      QImage thumb(256, 160, QImage::Format_RGB32);
      thumb.fill(Qt::darkCyan);
      thumb.save(library->thumbnailPath(record.id), "JPG");
    }
    library->store().insertRecord(record);
    return record;
  }

  // Declared first so that it is destroyed last, after the library that works in it.
  QTemporaryDir root;
  std::unique_ptr<Library> library;
  std::unique_ptr<StoredLibraryAccess> access;
};

}  // namespace orvixel::test
