// The HTTP session against a local stub server: streamed file bodies with progress, and which
// redirects are followed; and which hosts count as this machine.

#include "platform/http/HttpSession.h"
#include "tests/support/RunTask.h"
#include "tests/support/StubHttpServer.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

using orvixel::http::HttpSession;
using orvixel::http::isLoopbackHost;
using orvixel::http::Request;
using orvixel::http::Response;
using orvixel::http::TransferError;
using orvixel::test::runTask;
using orvixel::test::StubHttpServer;

namespace {

TEST(HttpSession, StreamsAFileRangeAsTheBodyAndReportsProgress) {
  QByteArray content;
  // The letters repeat every 26 bytes, so a wrong start shows in the body: byte 1000 has to be
  // 'm', since 1000 % 26 = 12.
  for (int i = 0; i < 300'000; ++i) content += char('a' + i % 26);
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(content);
  // The session opens the file by its name, so the data must have left this object's buffer first.
  file.flush();

  StubHttpServer server;
  HttpSession session;
  Request request(server.url("/part"), "PUT");
  // Path, offset and length: bytes 1000 up to but not including 251'000.
  request.bodyFile = Request::FileRange{file.fileName(), 1000, 250'000};
  std::vector<std::pair<qint64, qint64>> progress;
  // Capturing locals by reference works because runTask returns only after the transfer has ended.
  request.uploadProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
  const Response answer = runTask(session.send(std::move(request)));

  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(server.requests().size(), 1);
  const auto& sent = server.requests().front();
  EXPECT_EQ(sent.method, "PUT");
  // The length of the range is known beforehand and is announced as such. The request must also go
  // out without an Expect header, which would ask the server for an interim answer before the body
  // is sent.
  EXPECT_EQ(sent.headers.value("content-length"), "250000");
  EXPECT_FALSE(sent.headers.contains("expect"));
  EXPECT_EQ(sent.body, content.mid(1000, 250'000));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>{250'000, 250'000}));
  // The reported count may repeat but must not fall, and the last report has to equal the full
  // length.
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_LE(progress[i - 1].first, progress[i].first);

  Request missing(server.url("/part"), "PUT");
  missing.bodyFile = Request::FileRange{file.fileName() + ".gone", 0, 10};
  EXPECT_THROW(runTask(session.send(std::move(missing))), TransferError);
  Request pastTheEnd(server.url("/part"), "PUT");
  // 299'000 + 2000 = 301'000, which is 1000 bytes more than the file holds.
  pastTheEnd.bodyFile = Request::FileRange{file.fileName(), 299'000, 2000};
  EXPECT_THROW(runTask(session.send(std::move(pastTheEnd))), TransferError);
  // Still the one request from above: neither failed transfer reached the server as a request.
  EXPECT_EQ(server.requests().size(), 1);
}

TEST(HttpSession, FollowsRedirectsOnlyWithinItsOrigin) {
  StubHttpServer server;
  StubHttpServer elsewhere;
  struct Case {
    int status;
    bool sameOrigin;
    QByteArray method;  // of the second request; empty when none may follow
    bool keepsBody;
  };
  // 307 and 308 repeat the POST with its body; 301, 302 and 303 turn it into a GET without body or
  // content type. A redirect to the other server is not followed whatever its status, and the
  // caller gets the redirect answer itself.
  const Case cases[] = {
      {307, true, "POST", true}, {308, true, "POST", true}, {303, true, "GET", false},
      {302, true, "GET", false}, {301, true, "GET", false}, {307, false, "", false},
      {302, false, "", false},
  };
  HttpSession session;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << (c.sameOrigin ? " same" : " other"));
    server.clear();
    elsewhere.clear();
    const QUrl target = (c.sameOrigin ? server : elsewhere).url("/moved");
    // Any path except /moved answers with the redirect, so a followed request ends at its second
    // step instead of looping.
    server.setResponder([&](const StubHttpServer::Request& r) {
      if (r.target == "/moved") return StubHttpServer::Response{200, "here", {}};
      return StubHttpServer::Response{c.status, {}, {{"Location", target.toEncoded()}}};
    });
    Request request(server.url("/start"), "POST");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray("{\"a\":1}");
    const Response answer = runTask(session.send(std::move(request)));

    if (c.method.isEmpty()) {
      EXPECT_EQ(answer.status, c.status);
      EXPECT_TRUE(elsewhere.requests().isEmpty());
      EXPECT_EQ(server.requests().size(), 1);
      continue;
    }
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "here");
    EXPECT_EQ(answer.url, target);
    // Fatal on purpose, because the next line reads the second entry.
    ASSERT_EQ(server.requests().size(), 2);
    const auto& second = server.requests()[1];
    EXPECT_EQ(second.method, c.method);
    EXPECT_EQ(second.body, c.keepsBody ? QByteArray("{\"a\":1}") : QByteArray());
    EXPECT_EQ(second.headers.contains("content-type"), c.keepsBody);
  }
}

TEST(HttpSession, LoopbackHostsAreThoseOfThisMachineOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"::1%lo", true},
      {"::ffff:127.0.0.2", true},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"::", false},
      {"::ffff:10.0.0.1", false},
      {"0.0.0.0", false},
      {"localhost.example", false},
      {"example.org", false},
      {"", false},
      {"127.0.0.1.example", false},
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(isLoopbackHost(QString::fromLatin1(host)), loopback);
  }
}

}  // namespace
