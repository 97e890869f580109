/*
 * Exercises the crash reporter from a real crash to the request a server receives. A child process
 * dies with the reporter running and leaves a pending file in the shared store folder; a reporter
 * started in the test process then reads that folder and posts to the stub server. The reporter is
 * one per process, so every test has to leave it closed. Sending is asynchronous, so the tests
 * wait on the event loop for requests and for sends to end.
 */
#include "platform/crash/CrashReporter.h"

#include "Orvixel/app/Release.h"
#include "tests/support/StubHttpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::StubHttpServer;

class CrashReporterTest : public ::testing::Test {
 protected:
  // Runs before store and server are destroyed, so the reporter is closed while both still exist.
  // Closing again after a test has already done so does nothing.
  void TearDown() override { CrashReporter::close(); }

  // Runs the child that crashes with the reporter on; returns the pending files it left.
  QStringList crashChild() {
    // SIGSEGV ends the process that raises it, so the crash needs a process of its own.
    QProcess child;
    child.start(QStringLiteral(ORVIXEL_CRASH_CHILD),
                {store.path(), server.url("/events").toString()});
    EXPECT_TRUE(child.waitForFinished(10'000));
    // The child returns 2 for missing arguments and 3 when the reporter did not start. Both are
    // normal exits and fail here, so a broken setup is not mistaken for a crash.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    return QDir(store.path()).entryList({"pending-*.crash"}, QDir::Files);
  }

  void startReporter(const QString& path = "/events") {
    CrashReporter::start([&](CrashReporterOptions& options) {
      options.endpoint = server.url(path);
      options.environment = "production";
      options.release = "1.0.0";
      options.storeDir = store.path();
      options.allowLoopbackHttp = true;
      // Runs on events about to be sent, including those read from the store. The child sets no
      // such hook, so its events depend on this one.
      options.beforeSend = [](CrashEvent& event) { scrubHomePath(event); };
    });
  }

  QTemporaryDir store;
  StubHttpServer server;
};

TEST_F(CrashReporterTest, ACrashLeavesAnEventThatTheNextStartSends) {
  server.setStatus(202);
  const QStringList pending = crashChild();
  ASSERT_EQ(pending.size(), 1);

  const auto event = CrashReporter::readPendingFile(store.filePath(pending[0]));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->level, "fatal");
  ASSERT_EQ(event->exceptions.size(), 1u);
  EXPECT_EQ(event->exceptions[0].type, "SIGSEGV");
  EXPECT_FALSE(event->exceptions[0].frames.isEmpty());
  // Takes the part before the first parenthesis, which must be a bare module name:
  // "libc.so.6(abort+0x12b)" passes, "/usr/lib/libc.so.6(abort+0x12b)" does not.
  for (const QString& frame : event->exceptions[0].frames)
    EXPECT_FALSE(frame.section('(', 0, 0).contains('/')) << frame.toStdString();

  startReporter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
  // The request reaches the server before the reporter has handled the reply, so the end of the
  // send is awaited separately.
  EXPECT_TRUE(QTest::qWaitFor([] { return CrashReporter::sendsInFlight() == 0; }, 5000));
  const auto& request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  EXPECT_EQ(body["level"].toString(), "fatal");
  EXPECT_EQ(body["environment"].toString(), "production");
  EXPECT_EQ(body["exceptions"].toArray()[0].toObject()["type"].toString(), "SIGSEGV");
  QStringList crumbs;
  for (const auto& crumb : body["breadcrumbs"].toArray())
    crumbs << crumb.toObject()["message"].toString();
  EXPECT_TRUE(crumbs.contains("saved ~/Desktop/x.png")) << crumbs.join('|').toStdString();
  // Searches the raw bytes, so the home path may not appear in any field, not just in the
  // breadcrumb checked above.
  EXPECT_FALSE(request.body.contains(QDir::homePath().toUtf8()));
  // An accepted event's file is deleted; otherwise the next start would send it again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(store.path()).isEmpty(); }, 2000));
}

TEST_F(CrashReporterTest, AnEventTheServerRefusesStaysForLater) {
  server.setStatus(500);
  ASSERT_EQ(crashChild().size(), 1);
  startReporter();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([] { return CrashReporter::sendsInFlight() == 0; }, 5000));
  // Counted once no send is in flight, so the file has outlived the refusal and is not merely
  // waiting for an answer.
  EXPECT_EQ(QDir(store.path()).entryList({"pending-*.crash"}, QDir::Files).size(), 1);
}

TEST_F(CrashReporterTest, StartsOnceOnlyWithASafeEndpointAndClosesCleanly) {
  // Counts only the callbacks passed in this test. The first start has to run its callback to
  // learn the endpoint, so the count is 1 even though that start is refused; startReporter uses a
  // callback of its own.
  int configured = 0;
  CrashReporter::start([&](CrashReporterOptions& options) {
    ++configured;
    options.endpoint = QUrl("http://crash.example/events");  // plain http off the machine
  });
  EXPECT_FALSE(CrashReporter::isRunning());
  CrashReporter::close();  // while stopped: nothing
  startReporter();
  EXPECT_TRUE(CrashReporter::isRunning());
  CrashReporter::start([&](CrashReporterOptions&) { ++configured; });
  EXPECT_EQ(configured, 1);  // already running: the second start does nothing
  CrashReporter::close();
  EXPECT_FALSE(CrashReporter::isRunning());
}

TEST_F(CrashReporterTest, ASendInFlightAtCloseStillEnds) {
  // The server withholds its reply, so the request arrives but the send stays open across close().
  server.setHold(true);
  startReporter();
  CrashReporter::captureMessage("late error");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
  CrashReporter::close();
  EXPECT_EQ(CrashReporter::sendsInFlight(), 1);
  server.releaseHeld();
  EXPECT_TRUE(QTest::qWaitFor([] { return CrashReporter::sendsInFlight() == 0; }, 5000));
  // One request in total: the send that was open at close is finished, not repeated.
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CrashReporterTest, ReportedErrorsAreSentAtOnceWithRecentLines) {
  server.setStatus(200);
  startReporter();
  // Has to come before captureMessage, because an event carries the lines recorded up to that
  // moment.
  CrashReporter::addBreadcrumb("upload", "opened " + QDir::homePath() + "/a.png");
  CrashReporter::captureMessage("upload failed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
  const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
  EXPECT_EQ(body["level"].toString(), "error");
  EXPECT_EQ(body["message"].toString(), "upload failed");
  EXPECT_EQ(body["breadcrumbs"].toArray().last().toObject()["message"].toString(),
            "opened ~/a.png");
  // Looks for these keys at the top level of the event only.
  for (const char* personal : {"user", "host", "hostname", "env", "environmentVariables"})
    EXPECT_FALSE(body.contains(personal)) << personal;
}

}  // namespace
}  // namespace orvixel
