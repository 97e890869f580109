// Notices over the session bus, against a notification server of our own on the test bus.

#include "platform/notify/DesktopNotifications.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

using namespace orvixel;

namespace {

// Records every Notify call; announces body markup when asked to.
class FakeServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // Read on each GetCapabilities call, so a test can change what the server announces between two
  // posts.
  bool markup = true;
  QStringList bodies;
  QList<uint> replaces;

 public slots:
  QStringList GetCapabilities() {
    return markup ? QStringList{"actions", "body-markup"} : QStringList{"actions"};
  }
  // The body is recorded before the number is worked out, so a new notice never gets 0, the value
  // that means "replaces nothing": the first one gets 1. A replacement keeps the number it was
  // sent.
  uint Notify(const QString&, uint replacesId, const QString&, const QString&, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    bodies << body;
    replaces << replacesId;
    return replacesId ? replacesId : uint(bodies.size());
  }
};

class DBusNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    // The object goes up before the name is claimed, so whoever sees the name finds the object
    // already answering.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &server,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
  }
  void TearDown() override {
    auto bus = QDBusConnection::sessionBus();
    bus.unregisterService("org.freedesktop.Notifications");
    bus.unregisterObject("/org/freedesktop/Notifications");
  }
  FakeServer server;
};

}  // namespace

TEST_F(DBusNotices, PostsEscapedTextAndReplacesByKey) {
  DBusNotifications notices;
  ASSERT_TRUE(notices.available());
  notices.post({"Ann commented", "on <b>Shot</b> & more", "https://c.example/1", "feed-1"});
  ASSERT_TRUE(orvixel::test::eventually([&] { return server.bodies.size() == 1; }));
  EXPECT_EQ(server.bodies[0], "on &lt;b&gt;Shot&lt;/b&gt; &amp; more");
  QTest::qWait(100);  // the answer carrying the notice's number comes back
  // The same markup now has to arrive unescaped, which holds only if the second post goes by the
  // capabilities as they stand now.
  server.markup = false;
  notices.post({"Ann commented", "on <b>Shot</b>", "https://c.example/1", "feed-1"});
  ASSERT_TRUE(orvixel::test::eventually([&] { return server.bodies.size() == 2; }));
  EXPECT_EQ(server.bodies[1], "on <b>Shot</b>");
  // The first post replaces nothing and is answered with 1. The second has the same key, "feed-1",
  // so it must hand that 1 back.
  EXPECT_EQ(server.replaces, (QList<uint>{0, 1}));
}

#include "DBusNotificationsTest.moc"
