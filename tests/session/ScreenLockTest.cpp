// The screen lock as the session bus tells it: a stand-in screen saver registered on the test
// session's bus.

#include "platform/session/ScreenLock.h"
#include "tests/support/Eventually.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

class Saver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  bool active = false;

 public slots:
  bool GetActive() const { return active; }
};

std::optional<bool> ask(ScreenLock& lock) {
  QObject context;
  std::optional<bool> answer;
  lock.query(&context, [&](bool locked) { answer = locked; });
  test::eventually([&] { return answer.has_value(); });
  return answer;
}

TEST(ScreenLockTest, LockedExactlyWhileTheSessionsScreenSaverIsActive) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  SessionScreenLock lock;
  EXPECT_EQ(ask(lock), false);  // no screen saver on the bus: never locked

  Saver saver;
  ASSERT_TRUE(
      bus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
  EXPECT_EQ(ask(lock), false);
  saver.active = true;
  EXPECT_EQ(ask(lock), true);

  // An answer for a context that went is not delivered.
  bool called = false;
  {
    QObject context;
    lock.query(&context, [&](bool) { called = true; });
  }
  QTest::qWait(200);
  EXPECT_FALSE(called);
  bus.unregisterService("org.freedesktop.ScreenSaver");
  bus.unregisterObject("/org/freedesktop/ScreenSaver");
}

}  // namespace
}  // namespace orvixel

#include "ScreenLockTest.moc"
