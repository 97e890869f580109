#pragma once

// A desktop's tray host as the StatusNotifierItem protocol sees it. FakeWatcher records the items
// that register; TrayHost serves one on a thread and connection of its own, as a separate program
// would, so that the program's blocking calls to the watcher are answered.

#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace orvixel::test {

class FakeWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const;
  void clear();

 public slots:
  // An item may register by object path alone; it is then known by its sender's bus name.
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  mutable QMutex mutex_;
  QStringList items_;
};

// The watcher served by a TrayHost while it runs; null before it is up and after it ends.
class WatcherRef {
 public:
  FakeWatcher* load() const { return watcher_.load(); }
  FakeWatcher* operator->() const { return watcher_.load(); }
  WatcherRef& operator=(FakeWatcher* watcher) {
    watcher_ = watcher;
    return *this;
  }

 private:
  std::atomic<FakeWatcher*> watcher_{nullptr};
};

class TrayHost : public QThread {
 public:
  ~TrayHost() override;
  WatcherRef watcher;
  std::atomic<bool> ready{false};

 protected:
  void run() override;
};

}  // namespace orvixel::test
