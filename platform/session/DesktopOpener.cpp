/*
 * Hands URLs to the desktop, or to a replacement function kept in one process-wide slot under a
 * mutex. Revealing a file asks a file manager over the session bus first, and its fallbacks go
 * through openFile and so through openUrl and that slot.
 */
#include "platform/session/DesktopOpener.h"

#include "platform/log/Loggers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

#include <mutex>

namespace orvixel {
namespace {

std::mutex& openerMutex() {
  static std::mutex mutex;
  return mutex;
}

DesktopOpener::Opener& installed() {
  static DesktopOpener::Opener opener;
  return opener;
}

}  // namespace

bool DesktopOpener::openUrl(const QUrl& url) {
  Opener opener;
  {
    // The opener is copied under the lock and called after it is released, so an opener that
    // itself calls setOpener does not deadlock on this non-recursive mutex.
    std::lock_guard lock(openerMutex());
    opener = installed();
  }
  if (opener) return opener(url);
  if (!url.isValid()) return false;
  const bool ok = QDesktopServices::openUrl(url);
  if (!ok) platformLog().error(QString("the desktop could not open %1").arg(url.toDisplayString()));
  return ok;
}

void DesktopOpener::revealFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString folder = QFileInfo(absolute).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFile(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
    // The watcher has no parent, so it must delete itself. deleteLater waits for the event loop,
    // which keeps error() readable below.
    watcher->deleteLater();
    if (!watcher->isError()) return;
    platformLog().info(QString("no file manager showed the file (%1); opening its folder")
                           .arg(watcher->error().name()));
    openFile(folder);
  });
}

DesktopOpener::Opener DesktopOpener::setOpener(Opener opener) {
  std::lock_guard lock(openerMutex());
  // After the swap the parameter holds the previous opener, ready to return.
  std::swap(installed(), opener);
  return opener;
}

}  // namespace orvixel
