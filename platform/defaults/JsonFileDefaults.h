#pragma once

#include "platform/defaults/MemoryDefaults.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <mutex>

namespace orvixel {

// The user's own values kept as one JSON object in a file (by default
// `$XDG_CONFIG_HOME/Orvixel/defaults.json`), over a registration domain kept in memory.
//
// Types survive the round trip: JSON true/false are bools, numbers written without a fraction or
// exponent are integers (qint64) and numbers with one are doubles (a whole double is written as
// "2.0"), strings are strings, arrays whose elements are all strings are string lists, other
// arrays are lists, objects are maps, and byte arrays are the one-key object {"$bytes": base64}.
// Other variant types are stored as their string form.
//
// Every set and remove rewrites the file atomically (a temporary file renamed over it), so a crash
// never leaves a partial file. When the file changes on disk (another process, an atomic replace by
// an editor) it is read again and every key whose effective value changed is notified. A file that
// cannot be parsed is renamed aside ("defaults.json.corrupt-<time>") with a log line, and the store
// starts empty rather than overwriting it. Reads and writes are safe from any thread; `changed` is
// emitted on the thread that made the change (queued to receivers elsewhere), and on the owner
// thread for changes read from the file.
class JsonFileDefaults : public MemoryDefaults {
  Q_OBJECT

 public:
  explicit JsonFileDefaults(const QString& path = defaultPath(), QObject* parent = nullptr);
  ~JsonFileDefaults() override;

  static QString defaultPath();
  const QString& path() const { return path_; }

  // Reads the file again now (the watcher does this by itself).
  void reload();

  // The file's bytes for a set of values, and back, as described above. parse() sets `error` (and
  // returns an empty map) when the text is not one JSON object.
  static QByteArray serialize(const QVariantMap& values);
  static QVariantMap parse(const QByteArray& bytes, QString* error = nullptr);

 protected:
  void userValuesChanged() override;

 private:
  static QVariant decodeObject(QVariantMap&& object);
  enum class FileState { Missing, Valid, Corrupt };
  // The file's bytes as read once: Missing when there is no file, Corrupt when it exists but
  // cannot be read (with the reason), else Valid (not yet decoded).
  struct FileRead {
    FileState state = FileState::Missing;
    QByteArray bytes;
    QString error;
  };
  FileRead readBytes() const;
  // The values of what was read: Missing for a blank file, Corrupt (logged) for an unreadable one
  // or one that is not a JSON object.
  FileState decode(const FileRead& read, QVariantMap* values) const;
  // Renames the corrupt file aside; true when it is out of the way.
  bool keepCorruptFileAside();
  void watch();
  void write();

  QString path_;
  QByteArray lastSeen_;
  bool corruptOnDisk_ = false;
  std::mutex writeMutex_;  // guards the file, lastSeen_ and corruptOnDisk_
  QFileSystemWatcher watcher_;
  QTimer* reloadTimer_ = nullptr;
};

}  // namespace orvixel
