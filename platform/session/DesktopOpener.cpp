#include "platform/session/DesktopOpener.h"

#include "platform/log/Loggers.h"

#include <QDesktopServices>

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
    std::lock_guard lock(openerMutex());
    opener = installed();
  }
  if (opener) return opener(url);
  if (!url.isValid()) return false;
  const bool ok = QDesktopServices::openUrl(url);
  if (!ok) platformLog().error(QString("the desktop could not open %1").arg(url.toDisplayString()));
  return ok;
}

DesktopOpener::Opener DesktopOpener::setOpener(Opener opener) {
  std::lock_guard lock(openerMutex());
  std::swap(installed(), opener);
  return opener;
}

}  // namespace orvixel
