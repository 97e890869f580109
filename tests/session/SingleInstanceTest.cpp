/*
 * Checks how starts of the program share one bus name: the first owner receives requests, later
 * starts forward theirs and exit, and a start with --replace takes the name over. Where two
 * instances are needed, each runs as a probe process whose printed lines and exit code the tests
 * read. A first probe must have printed "primary" before the next one starts, or the two would
 * race for the name.
 */
#include "platform/session/SingleInstance.h"
#include "tests/support/LogCapture.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// Each test claims a name of its own, so tests sharing the session bus never meet.
QString uniqueName() {
  // Id128 prints 32 hex digits, of which 12 are kept. The N matters because an element of a bus
  // name may not start with a digit.
  return "app.orvixel.Test.N" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  }
  void TearDown() override {
    // A primary probe runs until it is replaced, so those left over are killed here.
    for (QProcess* p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(2000);
      }
      delete p;
    }
  }
  QProcess* startProbe(const QStringList& args) {
    auto* p = new QProcess;
    processes_ << p;
    p->start(SESSION_PROBE, args);
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }
  // The next line the probe prints, or an empty string after a time-out.
  static QString nextLine(QProcess* p) {
    // Lines already buffered are taken before waiting, as one read may bring several. The 5
    // seconds start again with each chunk that arrives without a line end.
    while (!p->canReadLine())
      if (!p->waitForReadyRead(5000)) return {};
    return QString::fromUtf8(p->readLine()).trimmed();
  }
  // Gives -1 for a crash, which cannot be mistaken for an exit code of the probe (0 to 3).
  static int runToEnd(QProcess* p) {
    EXPECT_TRUE(p->waitForFinished(10000));
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
  }
  QList<QProcess*> processes_;
};

TEST_F(SingleInstanceTest, FirstOwnsTheNameAndReceivesOpenActivateAndActions) {
  const QString name = uniqueName();
  SingleInstance instance(QDBusConnection::sessionBus(), name);
  ASSERT_EQ(instance.start(), SingleInstance::Role::Primary);
  EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());

  QSignalSpy opens(&instance, &SingleInstance::openRequested);
  QSignalSpy activations(&instance, &SingleInstance::activateRequested);
  QSignalSpy actions(&instance, &SingleInstance::actionRequested);
  auto call = [&](const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(name, SingleInstance::objectPath,
                                                    SingleInstance::interfaceName, method);
    m.setArguments(args);
    // This only sends; the signals fire once qWaitFor below runs the event loop.
    QDBusConnection::sessionBus().asyncCall(m);
  };
  call("Open", {QStringList{"orvixel://capture-area", "orvixel://open-history"}, QVariantMap()});
  call("Activate", {QVariantMap()});
  call("ActivateAction", {QString("quit"), QVariantList(), QVariantMap()});
  // The three calls are answered independently; wait until each has arrived.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return opens.count() == 1 && activations.count() == 1 && actions.count() == 1; },
      5000));
  EXPECT_EQ(opens[0][0].toStringList(),
            (QStringList{"orvixel://capture-area", "orvixel://open-history"}));
  EXPECT_EQ(activations.count(), 1);
  EXPECT_EQ(actions[0][0].toString(), "quit");
}

TEST_F(SingleInstanceTest, ALaterStartForwardsItsUrlsOrAnActivateAndExitsZero) {
  const QString name = uniqueName();
  QProcess* first = startProbe({name});
  ASSERT_EQ(nextLine(first), "primary");

  // The URLs differ only in capitals, and both arrive, in order and unmerged.
  EXPECT_EQ(runToEnd(startProbe({name, "orvixel://capture-area", "orvixel://Capture-Area"})), 0);
  EXPECT_EQ(nextLine(first), "open orvixel://capture-area orvixel://Capture-Area");
  EXPECT_EQ(runToEnd(startProbe({name})), 0);
  EXPECT_EQ(nextLine(first), "activate");
}

TEST_F(SingleInstanceTest, ReplaceTakesTheNameOverAndTheOldInstanceIsTold) {
  const QString name = uniqueName();
  QProcess* old = startProbe({name});
  ASSERT_EQ(nextLine(old), "primary");
  QProcess* fresh = startProbe({name, "--replace"});
  ASSERT_EQ(nextLine(fresh), "primary");
  // The old probe prints this and then quits its event loop, hence the exit code 0 below.
  EXPECT_EQ(nextLine(old), "replaced");
  EXPECT_EQ(runToEnd(old), 0);
  // Later starts reach the new instance.
  EXPECT_EQ(runToEnd(startProbe({name, "orvixel://open-settings"})), 0);
  EXPECT_EQ(nextLine(fresh), "open orvixel://open-settings");
}

TEST_F(SingleInstanceTest, ForwardingToAVanishedInstanceFails) {
  // start() is not called and nobody owns the fresh name, so no one can take the request.
  SingleInstance nobody(QDBusConnection::sessionBus(), uniqueName());
  test::LogCapture log;
  EXPECT_FALSE(nobody.forward({"orvixel://capture-area"}));
  EXPECT_TRUE(log.contains("did not take the request"));
}

TEST(SingleInstanceNoBus, RunsAloneAndSaysSo) {
  // A connection under its own name leaves the shared session bus connection alone.
  QDBusConnection broken =
      QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "orvixel-no-bus");
  test::LogCapture log;
  SingleInstance instance(broken, uniqueName());
  EXPECT_EQ(instance.start(), SingleInstance::Role::Alone);
  EXPECT_TRUE(log.contains("running alone"));
  QDBusConnection::disconnectFromBus("orvixel-no-bus");
}

}  // namespace
}  // namespace orvixel
