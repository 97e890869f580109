/*
 * Serves a status notifier watcher from a thread with its own bus connection and event loop, while
 * a mutex guards the item list for readers on other threads.
 */
#include "tests/support/FakeTrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutexLocker>

namespace orvixel::test {

QStringList FakeWatcher::items() const {
  QMutexLocker lock(&mutex_);
  return items_;
}

void FakeWatcher::clear() {
  QMutexLocker lock(&mutex_);
  items_.clear();
}

void FakeWatcher::RegisterStatusNotifierItem(const QString& service) {
  QMutexLocker lock(&mutex_);
  // Registering "/StatusNotifierItem" from connection ":1.42" stores ":1.42"; a plain service name
  // is stored as given.
  items_ << (service.startsWith('/') ? message().service() : service);
}

TrayHost::~TrayHost() {
  quit();
  wait();
}

void TrayHost::run() {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host");
  FakeWatcher fake;
  bus.registerObject("/StatusNotifierWatcher", &fake,
                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                         QDBusConnection::ExportAllSignals);
  // Set before ready, so whoever sees ready true while the thread runs also finds a watcher.
  watcher = &fake;
  ready = bus.registerService("org.kde.StatusNotifierWatcher");
  exec();
  bus.unregisterService("org.kde.StatusNotifierWatcher");
  watcher = nullptr;
  QDBusConnection::disconnectFromBus("tray-host");
}

}  // namespace orvixel::test
