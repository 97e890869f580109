/*
 * Prepares the on-disk folder for transient files and keeps it private to its owner.
 * transientDir() creates or repairs the folder and hands back its path; transientSubdir() and
 * emptyTransientDir() both start from it, so an empty path from it ends them early. Nothing is
 * cached, so a call goes to the disk again.
 */
#include "platform/core/TransientDir.h"

#include "platform/log/Loggers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvixel {
namespace {

constexpr QFile::Permissions kDirMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

QString cacheRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Orvixel";
}

// The mode is set on an existing folder too, which repairs one that was loosened.
bool makePrivateDir(const QString& path) {
  QFileInfo info(path);
  if (info.isSymLink()) return false;  // never let a planted link redirect our files
  if (!info.exists() && !QDir().mkpath(path)) return false;
  if (!QFileInfo(path).isDir()) return false;
  return QFile::setPermissions(path, kDirMode);
}

}  // namespace

QString transientDir() {
  const QString root = cacheRoot();
  const QString dir = root + "/tmp";
  if (!QDir().mkpath(root) || !makePrivateDir(dir)) {
    platformLog().error(QString("cannot prepare the transient folder %1").arg(dir));
    return {};
  }
  return dir;
}

QString transientSubdir(const QString& relative) {
  const QString base = transientDir();
  if (base.isEmpty() || relative.isEmpty() || QDir::isAbsolutePath(relative)) return {};
  const QStringList parts = relative.split('/', Qt::SkipEmptyParts);
  QString path = base;
  // Goes level by level, since one mkpath for the whole path would leave the middle folders with
  // default modes. "Drag//7" gives "Drag", then "7".
  for (const QString& part : parts) {
    if (part == "." || part == "..") return {};
    path += '/' + part;
    if (!makePrivateDir(path)) return {};
  }
  return path;
}

bool restrictToOwner(const QString& filePath) {
  return QFile::setPermissions(filePath, kFileMode);
}

void emptyTransientDir() {
  const QString dir = transientDir();
  if (dir.isEmpty()) return;
  QDir folder(dir);
  const auto entries =
      folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // isDir() follows a link, so the isSymLink() test is what sends a link to a folder to
    // QFile::remove, which drops the link and leaves its target alone.
    bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                       : QFile::remove(entry.filePath());
    if (!removed) platformLog().error(QString("cannot remove %1").arg(entry.filePath()));
  }
}

}  // namespace orvixel
