/*
 * Persists the user's values by turning a variant map into JSON text and back, and keeps memory
 * and disk in step. A set or remove in the base class reaches write() through userValuesChanged(),
 * while a change on disk travels from the watcher through a short timer to reload(), which decodes
 * the bytes and hands them to replaceUserValues(). The two directions share lastSeen_, the bytes
 * last written or accepted, which lets reload() recognise the store's own writes. writeMutex_ is
 * held around file replacement and that bookkeeping, but not while `changed` is emitted.
 */
#include "platform/defaults/JsonFileDefaults.h"

#include "platform/defaults/JsonReader.h"
#include "platform/log/Loggers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

namespace orvixel {
namespace {

// writeValue() and writeDouble() spell these tags out inside their literals, so a change here has
// to be made there as well or stored values stop decoding.
const QString kBytesKey = QStringLiteral("$bytes");
const QString kDoubleKey = QStringLiteral("$double");

// Characters JSON requires escaped are written as escapes; everything else as UTF-8, converted in
// runs so surrogate pairs stay together.
void writeText(QByteArray& out, const QString& text) {
  out += '"';
  qsizetype runStart = 0;
  auto flushRun = [&](qsizetype end) {
    out += QStringView(text).mid(runStart, end - runStart).toUtf8();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const ushort u = text[i].unicode();
    const char* escape = nullptr;
    switch (u) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      default:
        break;
    }
    if (!escape && u >= 0x20) continue;
    flushRun(i);
    runStart = i + 1;
    if (escape)
      out += escape;
    else
      out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
  }
  flushRun(text.size());
  out += '"';
}

// JSON has no spelling for infinities or NaN, so they go out as a tagged one-key object that
// decodeObject() turns back into a double.
void writeDouble(QByteArray& out, double d) {
  if (!std::isfinite(d)) {
    out += "{\"$double\": ";
    writeText(out, std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf"));
    out += '}';
    return;
  }
  QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
  // Without a fraction or exponent the reader would return an integer: 2.0 formats as "2" and is
  // written "2.0", while 1e+30 already carries its exponent.
  if (!text.contains('.') && !text.contains('e') && !text.contains('E')) text += ".0";
  out += text;
}

bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// Declared early because maps and lists call back into it for their elements.
void writeValue(QByteArray& out, const QVariant& v, int indent);

void writeNewline(QByteArray& out, int indent) {
  out += '\n';
  out += QByteArray(indent * 2, ' ');
}

void writeMap(QByteArray& out, const QVariantMap& map, int indent) {
  if (map.isEmpty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    if (!first) out += ',';
    first = false;
    writeNewline(out, indent + 1);
    writeText(out, it.key());
    out += ": ";
    writeValue(out, it.value(), indent + 1);
  }
  writeNewline(out, indent);
  out += '}';
}

// Lists stay on one line, so the indent is passed on unchanged and a map inside a list is indented
// from the list's own level.
void writeList(QByteArray& out, const QVariantList& list, int indent) {
  out += '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    writeValue(out, list[i], indent);
  }
  out += ']';
}

void writeValue(QByteArray& out, const QVariant& v, int indent) {
  if (isInteger(v)) {
    // The unsigned 64-bit types are formatted separately because values above the qint64 maximum
    // would not survive toLongLong().
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
      out += QByteArray::number(v.toULongLong());
    else
      out += QByteArray::number(v.toLongLong());
    return;
  }
  switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      out += "null";
      return;
    case QMetaType::Bool:
      out += v.toBool() ? "true" : "false";
      return;
    case QMetaType::Double:
    case QMetaType::Float:
      writeDouble(out, v.toDouble());
      return;
    case QMetaType::QByteArray:
      out += "{\"$bytes\": \"" + v.toByteArray().toBase64() + "\"}";
      return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
      writeList(out, v.toList(), indent);
      return;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
      writeMap(out, v.toMap(), indent);
      return;
    default:
      writeText(out, v.toString());
  }
}

}  // namespace

QByteArray JsonFileDefaults::serialize(const QVariantMap& values) {
  QByteArray out;
  writeMap(out, values, 0);
  out += '\n';
  return out;
}

// The reader calls this for each completed object, innermost first. A tag counts only when it is
// the sole key and its value is a string; other objects pass through as maps.
QVariant JsonFileDefaults::decodeObject(QVariantMap&& object) {
  if (object.size() == 1) {
    const QVariant tagged = object.constBegin().value();
    if (object.contains(kBytesKey) && tagged.typeId() == QMetaType::QString)
      return QByteArray::fromBase64(tagged.toString().toLatin1());
    if (object.contains(kDoubleKey) && tagged.typeId() == QMetaType::QString) {
      const QString name = tagged.toString();
      if (name == "nan") return std::nan("");
      return name == "-inf" ? -INFINITY : INFINITY;
    }
  }
  return std::move(object);
}

// The error text is non-empty on every failure, which decode() relies on to tell a bad file from
// an empty object. Valid JSON with another root, such as "[1]", gives no reader error and so gets
// the "not an object" text.
QVariantMap JsonFileDefaults::parse(const QByteArray& bytes, QString* error) {
  JsonReader reader(bytes, &JsonFileDefaults::decodeObject);
  const QVariant root = reader.read();
  if (root.typeId() != QMetaType::QVariantMap) {
    if (error) *error = reader.error().isEmpty() ? QString("not an object") : reader.error();
    return {};
  }
  if (error) error->clear();
  return root.toMap();
}

QString JsonFileDefaults::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Orvixel/defaults.json";
}

JsonFileDefaults::JsonFileDefaults(const QString& path, QObject* parent)
    : MemoryDefaults(parent), path_(path) {
  // The directory has to exist before watch() can add it to the watcher and before write() can
  // create a file in it.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  reloadTimer_ = new QTimer(this);
  // Restarting a single-shot timer folds a burst of file and directory events into one reload, 50
  // ms after the last of them.
  reloadTimer_->setSingleShot(true);
  reloadTimer_->setInterval(50);
  connect(reloadTimer_, &QTimer::timeout, this, &JsonFileDefaults::reload);
  auto schedule = [this] { reloadTimer_->start(); };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, schedule);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, schedule);

  const FileRead read = readBytes();
  QVariantMap values;
  lastSeen_ = read.bytes;
  // Once the corrupt file has been moved away nothing is left on disk, so the remembered bytes
  // must be empty too; a following reload then sees no change.
  if (decode(read, &values) == FileState::Corrupt && keepCorruptFileAside()) lastSeen_.clear();
  replaceUserValues(values);
  watch();
}

JsonFileDefaults::~JsonFileDefaults() = default;

JsonFileDefaults::FileRead JsonFileDefaults::readBytes() const {
  QFile file(path_);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return {FileState::Corrupt, {}, file.errorString()};
  return {FileState::Valid, file.readAll(), {}};
}

JsonFileDefaults::FileState JsonFileDefaults::decode(const FileRead& read,
                                                     QVariantMap* values) const {
  if (read.state == FileState::Corrupt)
    platformLog().error(QString("defaults file %1 unreadable: %2").arg(path_, read.error));
  if (read.state != FileState::Valid) return read.state;
  const QByteArray& bytes = read.bytes;
  // A blank file holds no values and is not corrupt, so it is neither logged nor moved aside.
  if (bytes.trimmed().isEmpty()) return FileState::Missing;
  QString error;
  QVariantMap parsed = parse(bytes, &error);
  if (!error.isEmpty()) {
    platformLog().error(QString("defaults file %1 is not a JSON object (%2)").arg(path_, error));
    return FileState::Corrupt;
  }
  // null stands for no value of the user's own
  for (auto it = parsed.begin(); it != parsed.end(); ++it)
    if (it.value().typeId() != QMetaType::Nullptr) values->insert(it.key(), it.value());
  return FileState::Valid;
}

// Does not lock writeMutex_ itself: write() calls it with the mutex held, and a second lock on the
// same thread would deadlock. The constructor calls it before the object is shared.
bool JsonFileDefaults::keepCorruptFileAside() {
  const QString aside =
      path_ + ".corrupt-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
  // The name has a resolution of one second and QFile::rename() refuses to overwrite, so an
  // earlier file of the same second is removed first.
  QFile::remove(aside);
  const bool moved = QFile::rename(path_, aside);
  if (moved)
    platformLog().error(
        QString("kept the unreadable defaults file as %1; starting from an empty store")
            .arg(aside));
  else
    platformLog().error(QString("could not move the unreadable defaults file %1 aside").arg(path_));
  corruptOnDisk_ = false;
  return moved;
}

// Watching the directory catches the file being created or replaced; watching the file catches
// edits in place. The watcher drops a file that is removed or renamed over, so this is called
// again after writes and on reloads to add it back.
void JsonFileDefaults::watch() {
  const QString dir = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(dir)) watcher_.addPath(dir);
  if (QFile::exists(path_) && !watcher_.files().contains(path_)) watcher_.addPath(path_);
}

void JsonFileDefaults::reload() {
  watch();
  const FileRead read = readBytes();
  QVariantMap values;
  {
    std::lock_guard lock(writeMutex_);
    // Equal bytes usually mean the event came from our own write. With corruptOnDisk_ set the
    // check must not return early: if an editor restores the very bytes last seen, the flag still
    // has to be cleared, or the next write would move a good file aside.
    if (read.bytes == lastSeen_ && !corruptOnDisk_) return;
    switch (decode(read, &values)) {
      case FileState::Corrupt:
        // Possibly an editor half-way through writing; keep what we have, and keep the file
        // aside before our next write replaces it.
        corruptOnDisk_ = true;
        return;
      case FileState::Missing:
      case FileState::Valid:
        corruptOnDisk_ = false;
        lastSeen_ = read.bytes;
        break;
    }
  }
  // Runs after the mutex is released because it emits `changed`, and a slot that calls setValue()
  // would come back to write() and lock the mutex again.
  replaceUserValues(values);
}

// The base class calls this after a set or remove but not from replaceUserValues(), so values
// loaded from disk are not written straight back.
void JsonFileDefaults::userValuesChanged() {
  write();
}

void JsonFileDefaults::write() {
  {
    // One write at a time, each with the values as they are when it starts, so the last file
    // written holds every change.
    std::lock_guard lock(writeMutex_);
    if (corruptOnDisk_) keepCorruptFileAside();
    const QByteArray bytes = serialize(userValues());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
      platformLog().error(
          QString("cannot write the defaults file %1: %2").arg(path_, file.errorString()));
      return;
    }
    // Set before the commit, so the file already has owner-only permissions when it takes the
    // final name.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(bytes);
    // Also reports a failure of the preceding write(), whose result is therefore not checked. The
    // values stay in memory, and lastSeen_ keeps describing the file still on disk.
    if (!file.commit()) {
      platformLog().error(
          QString("cannot write the defaults file %1: %2").arg(path_, file.errorString()));
      return;
    }
    // Updated under the same lock as the commit, so a reload woken by this write waits and then
    // compares with the new bytes.
    lastSeen_ = bytes;
  }
  // The watcher belongs to the owner thread.
  if (QThread::currentThread() == thread())
    watch();
  else
    QMetaObject::invokeMethod(this, &JsonFileDefaults::watch, Qt::QueuedConnection);
}

}  // namespace orvixel
