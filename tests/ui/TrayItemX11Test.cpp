#include "platform/ui/TrayItem.h"
#include "tests/ui/X11Probe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMenu>
#include <QMutex>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// A desktop's tray host as the StatusNotifierItem protocol sees it: it answers on its own thread
// and connection, as a separate program would, and records the items that register.
class FakeWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    QMutexLocker lock(&mutex_);
    items_ << (service.startsWith('/') ? message().service() : service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  mutable QMutex mutex_;
  QStringList items_;
};

class TrayHost : public QThread {
 public:
  ~TrayHost() override {
    quit();
    wait();
  }
  FakeWatcher* watcher = nullptr;
  std::atomic<bool> ready{false};

 protected:
  void run() override {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host");
    FakeWatcher fake;
    watcher = &fake;
    bus.registerObject("/StatusNotifierWatcher", &fake,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                           QDBusConnection::ExportAllSignals);
    ready = bus.registerService("org.kde.StatusNotifierWatcher");
    exec();
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    watcher = nullptr;
    QDBusConnection::disconnectFromBus("tray-host");
  }
};

TEST(TrayItemX11, WithATrayHostTheItemRegistersAndTheHostOpeningTheMenuRebuildsIt) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  TrayHost host;
  host.start();
  ASSERT_TRUE(test::eventually([&] { return host.ready.load(); }));

  EXPECT_TRUE(TrayItem::hostAvailable());
  TrayItem item;
  int builds = 0;
  item.setMenuBuilder([&](QMenu& menu) {
    ++builds;
    menu.addAction("Capture Area");
  });
  QPixmap icon(18, 18);
  icon.fill(Qt::black);
  item.setIcon(QIcon(icon));
  item.setToolTip("Orvixel");
  item.setVisible(true);
  ASSERT_TRUE(test::eventually([&] { return !host.watcher->items().isEmpty(); }));
  const QString service = host.watcher->items().first();

  const int before = builds;
  QDBusMessage open =
      QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow");
  open << 0;
  QDBusConnection::sessionBus().asyncCall(open);
  EXPECT_TRUE(test::eventually([&] { return builds > before; }));
  ASSERT_EQ(item.menu()->actions().size(), 1);
}

}  // namespace
}  // namespace orvixel

#include "TrayItemX11Test.moc"
