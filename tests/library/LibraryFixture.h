#pragma once

#include "Orvixel/library/CaptureRecord.h"
#include "platform/defaults/MemoryDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace orvixel {
inline void PrintTo(const CaptureRecord& r, std::ostream* os) {
  *os << "{" << r.id.toStdString() << " " << r.createdAt.toString(Qt::ISODateWithMs).toStdString()
      << " " << r.kind.toStdString() << " " << r.uploadState.toStdString() << " title "
      << r.title.value_or("-").toStdString() << "}";
}
}  // namespace orvixel

namespace orvixel::test {

// A record as the library would store it, created at `createdAt`.
inline CaptureRecord makeRecord(const QDateTime& createdAt, const QString& kind = "image") {
  CaptureRecord record;
  record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  record.createdAt = createdAt;
  record.kind = kind;
  record.fileName = record.id + (kind == "image" ? ".png" : kind == "gif" ? ".gif" : ".mp4");
  record.sizeBytes = 1234;
  return record;
}

// Installs a memory defaults store with the two file-name keys registered as the program does.
class ScopedDefaults {
 public:
  ScopedDefaults() {
    auto store = std::make_unique<MemoryDefaults>();
    store->registerDefaults(
        {{"fileNameTemplate", "Orvixel %Y-%m-%d at %H.%M.%S"}, {"suffix2x", true}});
    store_ = store.get();
    previous_ = setDefaults(std::move(store));
  }
  ~ScopedDefaults() { setDefaults(std::move(previous_)); }
  Defaults& operator*() { return *store_; }
  Defaults* operator->() { return store_; }

 private:
  Defaults* store_;
  std::unique_ptr<Defaults> previous_;
};

// Every file below `root`, relative to it, sorted.
inline QStringList filesBelow(const QString& root) {
  QStringList files;
  QDir dir(root);
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    files << entry;
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QString& file : filesBelow(dir.filePath(sub))) files << sub + "/" + file;
  }
  files.sort();
  return files;
}

}  // namespace orvixel::test
