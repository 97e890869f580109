// Every operation through the real Qt transport against the fake cloud: what goes on the wire
// and how each documented answer is read.

#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/HttpTransport.h"
#include "OrvixelAPI/TokenStore.h"
#include "tests/api/MemoryKeychain.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvixel::api;
using namespace orvixel::api::Operations;
using orvixel::test::FakeCloud;
using orvixel::test::FakeReply;
using orvixel::test::runTask;
namespace S = orvixel::api::Components::Schemas;

namespace {

using Call = std::function<QCoro::Task<QString>(Client&)>;

// Wraps an operation so that table rows with different output types share one signature: the
// result is cut down to the name of the answer that was read, such as "ok" or "undocumented".
template <class Make>
Call call(Make make) {
  // A coroutine lambda reads its captures through the closure, not from its own frame, so the Call
  // has to stay alive until its task has finished. The tables in the tests outlive the runs.
  return [make](Client& client) -> QCoro::Task<QString> {
    const auto output = co_await make(client);
    co_return output.alternativeName();
  };
}

// One operation with the request it must send and the answers to try. Each answer is a separate
// call, so the request is checked again for every one of them.
struct WireCase {
  const char* name;
  Call run;
  QByteArray method;
  // Written as it appears on the wire, percent-encoded and with the query. The part before '?'
  // also selects the path that gets scripted.
  QByteArray pathAndQuery;
  std::optional<QByteArray> body;  // none: no body and no Content-Type
  // Each reply is paired with the alternativeName() it must be read as.
  std::vector<std::pair<FakeReply, QString>> answers;
};

const QByteArray kError = R"({"error":"e","message":"m"})";
// The storage limit is 10 * 1024^3, which is above 2^32, so a 32-bit field could not hold it.
const QByteArray kMe = R"({"id":"1","email":"e","name":"n","plan":"p","storageUsedBytes":1,
                          "storageLimitBytes":10737418240,"role":"admin"})";
const QByteArray kMacLimit = R"({"error":"swap_limit","limit":2,"macs":[{"id":"m","name":"Mac",
                               "lastActiveAt":"t"}],"swapsLeft":0})";
// Sent with both 202 and 201: the body is the same, yet only 202 reads as "accepted", so the
// status decides the answer.
const QByteArray kExport = R"({"id":"x","status":"ready","createdAt":"t"})";
// The raw string is closed and reopened around the macro, and the compiler joins the pieces, so
// the share domain follows the build's setting.
const QByteArray kSettings = R"({"longLinks":true,"shareDomain":")" ORVIXEL_SHARE_SHORT_DOMAIN R"(",
    "shareBranding":"orvixel","shareTheme":"dark","shareShowTitle":true,"shareShowDownload":true,
    "shareHideCredit":false,"shareComments":true,"notify":{"comment":{"email":true,"app":true},
    "reply":{"email":true,"app":true},"videoView":{"email":true,"app":true},
    "imageView":{"email":true,"app":true}}})";

std::pair<FakeReply, QString> answer(int status, const QByteArray& body, const char* expected) {
  return {FakeReply::json(status, body), QString::fromLatin1(expected)};
}

// Builds the table. The expected bodies fix the exact serialization: keys in alphabetical order,
// two-space indentation and '/' written as '\/'. Most rows end with a status that the operation
// does not document, which must read as "undocumented" even when the body is valid JSON.
std::vector<WireCase> wireCases() {
  // The lambdas below copy these request values, because the locals are gone by the time the table
  // is run.
  S::CreateUploadRequest create;
  create.kind = S::CreateUploadRequest::KindPayload::video;
  create.mimeType = S::CreateUploadRequest::MimeTypePayload::videoMp4;
  create.sizeBytes = 512;
  // The two empty values must differ on the wire: the nullopt field is left out of the body, while
  // the empty vector is sent as "replace": [].
  S::CreateConnectCodeRequest code{"ch", "My Mac", std::nullopt, std::vector<QString>{}};
  ListUploads::Query listQuery;
  listQuery.limit = 20;
  listQuery.sort = ListUploads::Query::SortPayload::size;
  // Only the theme is set, and the expected body holds only shareTheme, so a patch does not
  // mention settings it leaves alone.
  S::SettingsPatch patch;
  patch.shareTheme = S::Settings::ShareThemePayload::dark;

  // In the first row the id "a b/é" must become a%20b%2F%C3%A9: the slash is escaped so that the
  // id stays one path segment, and é goes out as its two UTF-8 bytes. Its 204 reply has a wrong
  // content type and still reads as "noContent", since there is no body to decode.
  return {
      {"abortUpload",
       call([](Client& c) { return c.abortUpload(QStringLiteral("a b/é")); }),
       "POST",
       "/v1/uploads/a%20b%2F%C3%A9/abort",
       std::nullopt,
       {{FakeReply::wrongContentType(204), "noContent"},
        answer(404, kError, "notFound"),
        answer(409, kError, "conflict"),
        answer(200, "{}", "undocumented")}},
      {"bulkDeleteUploads",
       call([](Client& c) {
         return c.bulkDeleteUploads({}, json(S::BulkDeleteRequest{{"a", "b"}}));
       }),
       "POST",
       "/v1/uploads/bulk-delete",
       "{\n  \"ids\": [\n    \"a\",\n    \"b\"\n  ]\n}",
       {answer(200, R"({"deleted":2,"freedBytes":10})", "ok"), answer(401, kError, "unauthorized"),
        answer(404, kError, "undocumented")}},
      {"completeUpload",
       call([](Client& c) {
         // The outer braces are the request, the next the list of parts, the inner ones a part.
         // The part gives its number first, but the sorted output puts etag before partNumber.
         return c.completeUpload(IdPath{"abc"}, {}, json(S::CompleteUploadRequest{{{1, "e1"}}}));
       }),
       "POST",
       "/v1/uploads/abc/complete",
       "{\n  \"parts\": [\n    {\n      \"etag\": \"e1\",\n      \"partNumber\": 1\n    }\n  ]\n}",
       {answer(200, R"({"url":"https://s/x"})", "ok"), answer(422, kError, "unprocessableContent"),
        answer(410, kError, "undocumented")}},
      {"createConnectCode",
       call([code](Client& c) { return c.createConnectCode({}, json(code)); }),
       "POST",
       "/v1/connect/code",
       "{\n  \"challenge\": \"ch\",\n  \"device\": \"My Mac\",\n  \"replace\": []\n}",
       {answer(200, R"({"code":"k","x":1})", "ok"), answer(409, kMacLimit, "conflict"),
        answer(429, kMacLimit, "tooManyRequests"), answer(403, kError, "undocumented")}},
      {"listUploads",
       call([listQuery](Client& c) { return c.listUploads(listQuery); }),
       "GET",
       "/v1/uploads?limit=20&sort=size",
       std::nullopt,
       {answer(200, R"({"items":[]})", "ok"), answer(400, kError, "badRequest"),
        answer(404, kError, "undocumented")}},
      {"createUpload",
       call([create](Client& c) { return c.createUpload({}, json(create)); }),
       "POST",
       "/v1/uploads",
       "{\n  \"kind\": \"video\",\n  \"mimeType\": \"video\\/mp4\",\n  \"sizeBytes\": 512\n}",
       {answer(201, R"({"id":"a","slug":"b"})", "created"), answer(404, kError, "notFound"),
        answer(413, R"({"error":"quota_exceeded","usedBytes":700,"limitBytes":800})",
               "contentTooLarge"),
        answer(500, kError, "undocumented")}},
      {"renameUpload",
       call([](Client& c) {
         // An empty title is a value and must be sent as "", not dropped like an unset field.
         return c.renameUpload(IdPath{"u1"}, {}, json(S::RenameUploadRequest{""}));
       }),
       "PATCH",
       "/v1/uploads/u1",
       "{\n  \"title\": \"\"\n}",
       {answer(200, R"({"title":"t"})", "ok"), answer(404, kError, "notFound"),
        answer(204, "", "undocumented")}},
      {"deleteUpload",
       call([](Client& c) { return c.deleteUpload(IdPath{"u1"}); }),
       "DELETE",
       "/v1/uploads/u1",
       std::nullopt,
       {{FakeReply::empty(204), "noContent"},
        answer(401, kError, "unauthorized"),
        answer(200, "{}", "undocumented")}},
      {"deleteUploadComment",
       call([](Client& c) {
         // The order of the two ids matters: u1 fills the upload's place in the path and c9 the
         // comment's.
         return c.deleteUploadComment(DeleteUploadComment::Path{"u1", "c9"});
       }),
       "DELETE",
       "/v1/uploads/u1/comments/c9",
       std::nullopt,
       {{FakeReply::empty(204), "noContent"}, answer(404, kError, "notFound")}},
      {"exchangeConnectCode",
       call([](Client& c) {
         // The 429 answer here carries the plain error body, whereas createConnectCode reads its
         // 429 from the Mac limit body.
         return c.exchangeConnectCode({}, json(S::ExchangeConnectCodeRequest{"k", "v"}));
       }),
       "POST",
       "/v1/connect/token",
       "{\n  \"code\": \"k\",\n  \"verifier\": \"v\"\n}",
       {answer(200, R"({"token":"t"})", "ok"), answer(400, kError, "badRequest"),
        answer(409, kMacLimit, "conflict"), answer(429, kError, "tooManyRequests"),
        answer(401, kError, "undocumented")}},
      {"getMe",
       call([](Client& c) { return c.getMe(); }),
       "GET",
       "/v1/me",
       std::nullopt,
       {answer(200, kMe, "ok"), answer(401, kError, "unauthorized"),
        answer(403, kError, "undocumented")}},
      {"getMediaExport",
       call([](Client& c) { return c.getMediaExport(); }),
       "GET",
       "/v1/account/export",
       std::nullopt,
       {answer(200, R"({"export":null})", "ok"), answer(404, kError, "undocumented")}},
      {"requestMediaExport",
       call([](Client& c) { return c.requestMediaExport(); }),
       "POST",
       "/v1/account/export",
       std::nullopt,
       {answer(202, kExport, "accepted"), answer(422, kError, "unprocessableContent"),
        answer(429, kError, "tooManyRequests"), answer(201, kExport, "undocumented")}},
      {"getPartUrls",
       call([](Client& c) {
         // The numbers go out as a JSON array of integers, but the reply keys its URLs by the part
         // number as a string, "1" for part 1.
         return c.getPartUrls(IdPath{"u"}, {}, json(S::PartUrlsRequest{{1, 2, 3}}));
       }),
       "POST",
       "/v1/uploads/u/parts",
       "{\n  \"partNumbers\": [\n    1,\n    2,\n    3\n  ]\n}",
       {answer(200, R"({"urls":{"1":"http://s/1"},"expiresAt":"t"})", "ok"),
        answer(409, kError, "conflict"), answer(403, kError, "undocumented")}},
      {"getSettings",
       call([](Client& c) { return c.getSettings(); }),
       "GET",
       "/v1/settings",
       std::nullopt,
       {answer(200, kSettings, "ok"), answer(403, kError, "undocumented")}},
      {"updateSettings",
       call([patch](Client& c) { return c.updateSettings({}, json(patch)); }),
       "PATCH",
       "/v1/settings",
       "{\n  \"shareTheme\": \"dark\"\n}",
       {answer(200, kSettings, "ok"), answer(204, "", "undocumented")}},
      {"listDevices",
       call([](Client& c) { return c.listDevices(); }),
       "GET",
       "/v1/devices",
       std::nullopt,
       {answer(200, R"({"items":[{"id":"d","createdAt":"t","lastActiveAt":"t","current":true}]})",
               "ok"),
        answer(404, kError, "undocumented")}},
      {"listNotifications",
       call([](Client& c) { return c.listNotifications(ListNotifications::Query{0}); }),
       "GET",
       "/v1/notifications?after=0",
       std::nullopt,
       {answer(200, R"({"items":[],"more":0,"lastId":5})", "ok"),
        answer(401, kError, "unauthorized"), answer(204, "", "undocumented")}},
      {"listUploadComments",
       call([](Client& c) { return c.listUploadComments(IdPath{"u"}); }),
       "GET",
       "/v1/uploads/u/comments",
       std::nullopt,
       {answer(200, R"({"comments":[],"enabled":false})", "ok"), answer(404, kError, "notFound"),
        answer(500, kError, "undocumented")}},
      {"revokeDevice",
       call([](Client& c) { return c.revokeDevice(IdPath{"d7"}); }),
       "DELETE",
       "/v1/devices/d7",
       std::nullopt,
       {{FakeReply::wrongContentType(204), "noContent"},
        answer(404, kError, "notFound"),
        answer(200, "{}", "undocumented")}},
  };
}

// Adds nothing to its base; it gives the tests here their own suite name.
class Wire : public orvixel::api::test::MemoryKeychainTest {};

}  // namespace

// Runs the whole table through one client, so each call also follows whatever the previous answer
// left behind in the transport.
TEST_F(Wire, EveryOperationSendsItsRequestAndReadsItsAnswers) {
  FakeCloud cloud;
  Client client = makeClient(cloud.apiURL());
  for (const WireCase& c : wireCases()) {
    SCOPED_TRACE(c.name);
    for (const auto& [reply, expected] : c.answers) {
      // Emptied before each call so that the count below covers this call alone; a repeated
      // request would make it 2.
      cloud.clearLog();
      // Replies are scripted by path without the query: "/v1/uploads?limit=20&sort=size" is
      // registered as "/v1/uploads".
      cloud.script(c.method, QByteArray(c.pathAndQuery).split('?').front(), reply);
      EXPECT_EQ(runTask(c.run(client)), expected);
      // Has to stop the test on failure, because front() on an empty log is undefined.
      ASSERT_EQ(cloud.requests().size(), 1u);
      const auto sent = cloud.requests().front();
      EXPECT_EQ(sent.method, c.method);
      // The '?' is put back only when there is a query, so a stray query on a plain path fails the
      // comparison.
      EXPECT_EQ(sent.query.isEmpty() ? sent.path : sent.path + '?' + sent.query, c.pathAndQuery);
      EXPECT_EQ(sent.header("Accept"), "application/json");
      // This test saves no token, so the header must be absent, not empty.
      EXPECT_FALSE(sent.header("Authorization"));
      if (c.body) {
        EXPECT_EQ(sent.body, *c.body);
        EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
        // The length counts the bytes of the indented text: the renameUpload body, with its line
        // breaks and spaces, is 17 bytes.
        EXPECT_EQ(sent.header("Content-Length"), QByteArray::number(c.body->size()));
      } else {
        EXPECT_TRUE(sent.body.isEmpty());
        EXPECT_FALSE(sent.header("Content-Type"));
      }
    }
  }
}

// Separates the three outcomes of a received reply: a documented status, an undocumented status,
// which is still returned, and a documented status whose body cannot be read, which throws.
TEST_F(Wire, DocumentedErrorStatusesAreAnswersNotFailures) {
  FakeCloud cloud;
  Client client = makeClient(cloud.apiURL());
  // The model refuses a missing token with 401, which must reach the reader as an answer.
  EXPECT_EQ(runTask(client.getMe()).unauthorized().body.json().error, "unauthorized");
  // getMe does not document 503, so the reply comes back as undocumented() with its status code
  // and nothing is thrown.
  cloud.script("GET", "/v1/me", FakeReply::serverError(503));
  EXPECT_EQ(runTask(client.getMe()).undocumented()->statusCode, 503);
  // The 401 is documented with a JSON body, so a wrong content type is an error here, unlike on
  // the 204 replies in the table.
  cloud.script("GET", "/v1/me", FakeReply::wrongContentType(401));
  try {
    runTask(client.getMe());
    // Reached only if the call returned normally; without it a missing exception would pass
    // unnoticed.
    FAIL();
  } catch (const ClientError& e) {
    EXPECT_EQ(e.kind(), ClientError::Kind::UnexpectedContentType);
  }
}

TEST_F(Wire, StoredTokenGoesOutExactlyOnce) {
  FakeCloud cloud;
  cloud.setValidToken("abc");
  Client client = makeClient(cloud.apiURL());
  // Saved after the client was made, so the test passes only if the token is looked up for each
  // call and not kept from construction.
  TokenStore::save("abc");
  const auto me = runTask(client.getMe());
  // The LL suffix makes the product 64-bit; 10 * 1024^3 would overflow an int.
  EXPECT_EQ(me.ok().body.json().storageLimitBytes, 10LL * 1024 * 1024 * 1024);
  EXPECT_EQ(cloud.requests().back().headerCount("Authorization"), 1);
  EXPECT_EQ(cloud.requests().back().header("Authorization"), "Bearer abc");
  // The same client must drop the header as soon as the token is gone.
  TokenStore::clear();
  runTask(client.getMe());
  EXPECT_FALSE(cloud.requests().back().header("Authorization"));
}

TEST_F(Wire, BaseURLKeepsItsPathAndLosesItsQuery) {
  FakeCloud cloud;
  // The operation's path is appended to /x, giving /x/v1/me, and drop=1 must not reach the server.
  // Only the logged request is checked, not the answer.
  QUrl base = cloud.url("/x?drop=1");
  runTask(makeClient(base).getMe());
  EXPECT_EQ(cloud.requests().back().path, "/x/v1/me");
  EXPECT_TRUE(cloud.requests().back().query.isEmpty());
}

// Covers the cases where no usable reply arrives at all. The client is built by hand so that the
// short timeout and the small body limit reach its transport.
TEST_F(Wire, TransportFailuresAreThrown) {
  FakeCloud cloud;
  HttpTransport::Settings settings;
  settings.timeoutMs = 300;
  settings.maxBodyBytes = 1024;
  Client client(cloud.apiURL(), {}, std::make_shared<HttpTransport>(settings));
  struct Case {
    const char* name;
    FakeReply reply;
  };
  // The delay of 2000 ms exceeds the 300 ms timeout. The large body is 4096 spaces before valid
  // JSON; leading spaces are legal there, so only the 1024-byte limit can reject it.
  for (const Case& c : {Case{"dropped", FakeReply::dropConnection()},
                        Case{"too slow", FakeReply::json(200, kMe).delayed(2000)},
                        Case{"too large", FakeReply::json(200, QByteArray(4096, ' ') + kMe)}}) {
    SCOPED_TRACE(c.name);
    cloud.clearScripts();
    cloud.script("GET", "/v1/me", c.reply, -1);
    try {
      runTask(client.getMe());
      FAIL();
    } catch (const ClientError& e) {
      EXPECT_EQ(e.kind(), ClientError::Kind::Transport);
    }
  }
  // A relative URL names no host to connect to. Only the exception type is checked here, not its
  // kind.
  Client nowhere(QUrl("relative/path"), {}, std::make_shared<HttpTransport>());
  EXPECT_THROW(runTask(nowhere.getMe()), ClientError);
}

// These POSTs change state on the server, which may already have acted on a request before the
// connection broke. A silent second send could spend a one-time code or create an upload twice.
TEST_F(Wire, ARequestTheServerReadsAndDropsIsNeverSentAgain) {
  FakeCloud cloud;
  Client client = makeClient(cloud.apiURL());
  const S::ExchangeConnectCodeRequest code{"one-time", "verifier"};
  // Default values are enough, since the server drops the connection and only the number of
  // requests matters.
  const S::CreateUploadRequest upload;
  const S::CompleteUploadRequest parts;
  const std::vector<std::pair<QByteArray, Call>> calls = {
      {"/v1/connect/token", call([&](Client& c) { return c.exchangeConnectCode({}, json(code)); })},
      {"/v1/uploads", call([&](Client& c) { return c.createUpload({}, json(upload)); })},
      {"/v1/uploads/u1/complete",
       call([&](Client& c) { return c.completeUpload(IdPath{"u1"}, {}, json(parts)); })},
  };
  for (const auto& [path, run] : calls) {
    SCOPED_TRACE(path.constData());
    // An answered call first leaves a kept-alive connection that the next call could reuse.
    runTask(client.getMe());
    // Must come after getMe, whose own request would otherwise be counted. Clearing the scripts
    // also removes the dropped reply of the previous round.
    cloud.clearLog();
    cloud.clearScripts();
    cloud.script("POST", path, FakeReply::dropConnection(), -1);
    EXPECT_THROW(runTask(run(client)), ClientError);
    ASSERT_EQ(cloud.requests().size(), 1u);
    EXPECT_EQ(cloud.requests().front().path, path);
  }
}

// A token is stored and the redirect points at a second server, so following it could hand the
// token over. The 307 is returned to the caller as an undocumented answer, and the second server
// must see no request.
TEST_F(Wire, RedirectsNeverCarryTheTokenToAnotherOrigin) {
  FakeCloud cloud;
  FakeCloud elsewhere;
  TokenStore::save("abc");
  cloud.script("GET", "/v1/me",
               FakeReply::empty(307).withHeader("Location", elsewhere.url("/v1/me").toEncoded()));
  const auto out = runTask(makeClient(cloud.apiURL()).getMe());
  EXPECT_EQ(out.undocumented()->statusCode, 307);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(Wire, FailureTextsNeverShowTheToken) {
  FakeCloud cloud;
  TokenStore::save("very-secret-token");
  // A wrong content type on a documented 200 makes the call fail after the request went out, so
  // the error describes a request that really held both secrets.
  cloud.script("POST", "/v1/connect/token", FakeReply::wrongContentType(200));
  try {
    runTask(makeClient(cloud.apiURL())
                .exchangeConnectCode(
                    {}, json(S::ExchangeConnectCodeRequest{"code", "verifier-secret"})));
    FAIL();
  } catch (const ClientError& e) {
    // Proves that the token was sent; otherwise its absence from the texts below would show
    // nothing.
    EXPECT_EQ(cloud.requests().back().header("Authorization"), "Bearer very-secret-token");
    ASSERT_TRUE(e.request());
    for (const QString& text :
         {e.description(), e.request()->describe(), QString::fromUtf8(e.what())}) {
      EXPECT_FALSE(text.contains("very-secret-token")) << text.toStdString();
      EXPECT_FALSE(text.contains("verifier-secret")) << text.toStdString();
    }
  }
  // The header name stays readable while its value is replaced.
  HttpRequest request{"GET", "/v1/me", {}, {{"Authorization", "Bearer very-secret-token"}}};
  EXPECT_EQ(request.describe(), "GET /v1/me\nAuthorization: <redacted>");
}

TEST_F(Wire, CallsOutliveTheirClientAndRunSideBySide) {
  FakeCloud cloud;
  cloud.setValidToken("abc");
  TokenStore::save("abc");
  cloud.script("GET", "/v1/me", FakeReply::json(200, kMe).delayed(200));
  auto slow = [&]() -> QCoro::Task<QString> {
    // The temporary client is destroyed at the end of this statement, so the task has to keep
    // alive whatever it still needs.
    auto task = makeClient(cloud.apiURL()).getMe();  // the client is gone before the answer
    co_return (co_await std::move(task)).alternativeName();
  };
  auto both = [&]() -> QCoro::Task<QStringList> {
    Client client = makeClient(cloud.apiURL());
    // A QCoro task starts running when it is created, so this request is already waiting on its
    // 200 ms delay when the next call begins.
    auto first = slow();
    auto second = client.listNotifications(ListNotifications::Query{});
    // The later call is awaited first, so both results are collected with the slow one still
    // allowed to finish last.
    const QString b = (co_await std::move(second)).alternativeName();
    const QString a = co_await std::move(first);
    co_return QStringList{a, b};
  };
  EXPECT_EQ(runTask(both()), (QStringList{"ok", "ok"}));
  EXPECT_EQ(cloud.requests().size(), 2u);
}
