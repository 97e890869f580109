/*
 * Plays the tray host on the session bus and checks that an item registers with it, and that a
 * menu request arriving over D-Bus ends in the menu builder.
 */
#include "platform/ui/TrayItem.h"
#include "tests/support/FakeTrayHost.h"
#include "tests/support/X11Probe.h"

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

using test::TrayHost;

TEST(TrayItemX11, WithATrayHostTheItemRegistersAndTheHostOpeningTheMenuRebuildsIt) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  TrayHost host;
  host.start();
  // The host has to be up before hostAvailable() is asked and before the item is shown.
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

  // The builder has already run by now, so the test looks for a rise over this count, not for a
  // nonzero one.
  const int before = builds;
  QDBusMessage open =
      QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow");
  // Id 0 is the root of the menu in the dbusmenu protocol.
  open << 0;
  // The item lives in this thread, so the call is sent without waiting and eventually() keeps the
  // event loop running to serve it.
  QDBusConnection::sessionBus().asyncCall(open);
  EXPECT_TRUE(test::eventually([&] { return builds > before; }));
  ASSERT_EQ(item.menu()->actions().size(), 1);
}

}  // namespace
}  // namespace orvixel
