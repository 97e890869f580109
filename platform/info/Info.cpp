/*
 * Flattens a JSON object file into a map from key to text and serves one such list to the whole
 * process. The constructor does all the reading and conversion, so later lookups touch only the
 * map. Unless setInfo() has installed a list before, the first info() call finds and loads the
 * file through locatedInfo().
 */
#include "platform/info/Info.h"

#include "platform/core/ProcessWide.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvixel {
namespace {

// Seventeen significant digits let a double survive the trip through text: 3 reads as "3", 0.1 as
// "0.10000000000000001". Null and undefined give a null string.
QString jsonText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool() ? "true" : "false";
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  return {};
}

}  // namespace

JsonFileInfo::JsonFileInfo(const QString& path) : path_(path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    platformLog().error(
        QString("information list %1 unreadable: %2").arg(path, file.errorString()));
    return;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    platformLog().error(
        QString("information list %1 is not a JSON object: %2").arg(path, error.errorString()));
    return;
  }
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // A null value is dropped, so contains() is false for its key, while an empty string stays
    // present.
    if (!it.value().isNull()) values_.insert(it.key(), jsonText(it.value()));
  }
  // Reached for an empty object too, which tells an empty list from a failed read.
  loaded_ = true;
}

std::optional<QString> JsonFileInfo::value(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

QString JsonFileInfo::locate(const QString& programDir) {
  const QString bin = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
  // The first hit wins; for /opt/a/bin the second candidate cleans to
  // /opt/a/share/orvixel/Info.json.
  for (const QString& candidate : {bin + "/Info.json", bin + "/../share/orvixel/Info.json"}) {
    if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
  }
  return {};
}

std::optional<QString> MemoryInfo::value(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

namespace {

ProcessWide<Info>& infoStore() {
  static ProcessWide<Info> slot;
  return slot;
}

// Falls back to an empty list, never null, because info() hands out a reference.
std::unique_ptr<Info> locatedInfo() {
  const QString path = JsonFileInfo::locate();
  if (!path.isEmpty()) return std::make_unique<JsonFileInfo>(path);
  platformLog().error("no information list (Info.json) beside the program or in ../share/orvixel");
  return std::make_unique<MemoryInfo>();
}

}  // namespace

const Info& info() {
  return infoStore().get(locatedInfo);
}

std::unique_ptr<Info> setInfo(std::unique_ptr<Info> next) {
  return infoStore().exchange(std::move(next));
}

}  // namespace orvixel
