/*
 * Replaces an installed application folder by renaming folders inside one parent. installedRoot()
 * finds the folder, isUserWritable() tells whether it can be replaced, and installArchive()
 * touches it only after the new content is unpacked and checked. The functions keep no state
 * between calls.
 */
#include "platform/update/Installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace orvixel::installer {
namespace {

// Creating, renaming or deleting entries in a folder needs both write and search permission, hence
// the two flags.
bool writable(const QString& path) {
  return access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// The unpacked application folder: the staging folder itself, or its single top folder.
QString unpackedRoot(const QString& staging) {
  if (QFileInfo::exists(staging + QStringLiteral("/bin/orvixel"))) return staging;
  // Hidden entries count too, so one folder beside a dotfile is not taken for a single top folder.
  const QStringList entries =
      QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  if (entries.size() == 1) {
    const QString inner = staging + QLatin1Char('/') + entries.first();
    if (QFileInfo(inner).isDir() && !QFileInfo(inner).isSymLink() &&
        QFileInfo::exists(inner + QStringLiteral("/bin/orvixel")))
      return inner;
  }
  return {};
}

}  // namespace

QString installedRoot(const QString& applicationDir) {
  QDir bin(applicationDir);
  // cdUp() moves `bin` itself: /opt/orvixel/bin becomes /opt/orvixel, which the lines below use.
  if (bin.dirName() != QLatin1String("bin") || !bin.cdUp()) return {};
  if (!QFileInfo::exists(bin.filePath(QStringLiteral("share/orvixel/Info.json")))) return {};
  return bin.absolutePath();
}

bool isUserWritable(const QString& root) {
  if (root.isEmpty() || !QFileInfo(root).isDir()) return false;
  // The parent must be writable for the renames, the folder itself for deleting its old content.
  return writable(root) && writable(QFileInfo(root).absolutePath());
}

QString installArchive(const QString& archive, const QString& root) {
  const QString parent = QFileInfo(root).absolutePath();
  const QString name = QFileInfo(root).fileName();
  const QString suffix = QString::number(QCoreApplication::applicationPid());
  // Staging sits beside `root` so that the swap is a rename within one parent. For /opt/orvixel
  // and process 812 it is /opt/.orvixel.update-812.
  const QString staging =
      parent + QStringLiteral("/.") + name + QStringLiteral(".update-") + suffix;
  const QString old = parent + QStringLiteral("/.") + name + QStringLiteral(".old-") + suffix;
  QDir(staging).removeRecursively();
  if (!QDir().mkpath(staging)) return QStringLiteral("cannot create ") + staging;

  QProcess tar;
  tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging,
                                    QStringLiteral("--no-same-owner")});
  // This blocks for at most two minutes; it is also false when tar could not be started.
  if (!tar.waitForFinished(120'000) || tar.exitStatus() != QProcess::NormalExit ||
      tar.exitCode() != 0) {
    QDir(staging).removeRecursively();
    return QStringLiteral("the update archive cannot be unpacked: ") +
           QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
  }
  const QString unpacked = unpackedRoot(staging);
  if (unpacked.isEmpty()) {
    QDir(staging).removeRecursively();
    return QStringLiteral("the update archive holds no application folder");
  }
  // QFile::rename() does not overwrite, so the old folder has to leave its name before the new one
  // can take it.
  if (!QFile::rename(root, old)) {
    QDir(staging).removeRecursively();
    return QStringLiteral("cannot move the installed folder aside");
  }
  if (!QFile::rename(unpacked, root)) {
    QFile::rename(old, root);
    QDir(staging).removeRecursively();
    return QStringLiteral("cannot put the new folder in place");
  }
  QDir(old).removeRecursively();
  // When the archive had a top folder, the emptied staging folder is still there; otherwise
  // staging itself became `root`.
  QDir(staging).removeRecursively();
  return {};
}

}  // namespace orvixel::installer
