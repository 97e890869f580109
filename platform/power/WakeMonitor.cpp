/*
 * Subscribes to logind's sleep signal in the constructor and emits woke() only when its argument
 * is false, so the announcement before suspend is passed over.
 */
#include "platform/power/WakeMonitor.h"

#include <QDBusConnection>

namespace orvixel {

WakeMonitor::WakeMonitor(QObject* parent) : QObject(parent) {
  QDBusConnection::systemBus().connect(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
      SLOT(prepareForSleep(bool)));
}

void WakeMonitor::prepareForSleep(bool sleeping) {
  if (!sleeping) emit woke();
}

}  // namespace orvixel
