// The peer of the launch benchmark: the least a tray program with a single-instance bus name can
// do. A QApplication, a tray icon with a one-item menu, and an org.freedesktop.Application Open
// that reports each URL on stderr, as the program under test reports its commands.
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstdio>

class PeerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit PeerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

 public slots:
  void Activate(const QVariantMap&) {}
  void Open(const QStringList& uris, const QVariantMap&) {
    for (const QString& uri : uris) std::fprintf(stderr, "%s handled\n", qUtf8Printable(uri));
  }
  void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QObject root;
  new PeerAdaptor(&root);
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.registerObject("/bench/peer/Tray", &root, QDBusConnection::ExportAdaptors);
  bus.registerService("bench.peer.Tray");
  QMenu menu;
  menu.addAction("Quit", &app, &QCoreApplication::quit);
  QPixmap icon(18, 18);
  icon.fill(Qt::black);
  QSystemTrayIcon tray{QIcon(icon)};
  tray.setContextMenu(&menu);
  tray.show();
  return app.exec();
}

#include "PeerTray.moc"
