/*
 * Runs client calls against a recording transport double and compares the recorded request, or the
 * decoded answer, with exact expected text. A test queues answers on the transport, runs a call to
 * completion with runTask, then reads the newest record through last() or the typed output. With
 * nothing queued the double answers 500, which becomes an undocumented output and not an
 * exception, so tests about requests need no answer set up. Calls meant to throw go through
 * failureOf, which hands back the ClientError for inspection. The last test needs no client and
 * checks how a base URL and a request are joined.
 */
#include "OrvixelAPI/Client.h"
#include "OrvixelAPI/HttpTransport.h"
#include "tests/api/RecordingTransport.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

using namespace orvixel::api;
using namespace orvixel::api::Operations;
using orvixel::api::test::RecordingTransport;
using orvixel::test::runTask;
namespace S = orvixel::api::Components::Schemas;

namespace {

class ClientCall : public ::testing::Test {
 protected:
  // The base URL carries a path, /x, yet the tests expect request.path to start at /v1; the base
  // is recorded separately and joined only by the real transport.
  ClientCall() : client(QUrl("https://api.example/x"), prettyConfiguration(), transport) {}

  // Pretty printing and sorted keys make the body bytes predictable, so tests can compare whole
  // strings.
  static Configuration prettyConfiguration() {
    Configuration c;
    c.jsonOptions.prettyPrinted = true;
    c.jsonOptions.sortedKeys = true;
    return c;
  }
  // Needs at least one recorded send, since back() on an empty vector is undefined. The reference
  // points into that vector and the next call may reallocate it, so read it at once and do not
  // keep it across calls.
  const RecordingTransport::Sent& last() const { return transport->sent.back(); }

  // Catches only ClientError; any other exception passes through and fails the test by itself. The
  // error is returned by value, so it outlives the handler.
  template <class T>
  ClientError failureOf(QCoro::Task<T>&& task) {
    try {
      runTask(std::move(task));
    } catch (const ClientError& e) {
      return e;
    }
    // ADD_FAILURE records the failure and carries on, whereas FAIL returns void and would not
    // compile here. The error returned next is a filler whose kind is Encoding, so a test
    // expecting Encoding still fails through this record.
    ADD_FAILURE() << "the call did not fail";
    return ClientError(ClientError::Kind::Encoding, {});
  }

  // Must stay declared before client: members are built in declaration order and the constructor
  // passes transport to client. Sharing ownership lets a test queue answers and read records while
  // the client holds the same object.
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  Client client;
};

class StepThatThrows : public ClientMiddleware {
 public:
  QCoro::Task<TransportResponse> intercept(HttpRequest, std::optional<QByteArray>, QUrl, QString,
                                           Next) override {
    // The unreachable co_return below makes this function a coroutine, so the exception is stored
    // in the task and surfaces when it is awaited, not at the call itself.
    throw std::runtime_error("step broke");
    co_return TransportResponse{};
  }
  QString name() const override { return QStringLiteral("StepThatThrows"); }
};

// Notes its tag and the operation id, adds a header, then passes the request on. The order vector
// is held by reference and must outlive the step.
class RecordingStep : public ClientMiddleware {
 public:
  explicit RecordingStep(QByteArray tag, std::vector<QByteArray>& order)
      : tag_(tag), order_(order) {}
  QCoro::Task<TransportResponse> intercept(HttpRequest r, std::optional<QByteArray> b, QUrl u,
                                           QString id, Next next) override {
    order_.push_back(tag_ + ":" + id.toUtf8());
    // add, not a replacing set, so that two steps leave two X-Step values behind.
    r.headers.add("X-Step", tag_);
    co_return co_await next(std::move(r), std::move(b), std::move(u));
  }
  QString name() const override { return QString::fromUtf8(tag_); }

 private:
  QByteArray tag_;
  std::vector<QByteArray>& order_;
};

}  // namespace

TEST_F(ClientCall, RendersPathParametersEscapedInPlaceholderOrder) {
  struct Case {
    QString id;
    QByteArray path;
  };
  // Letters, digits and . _ ~ - stay as they are, other characters become percent-escaped UTF-8
  // bytes. The slash in "a b/é" turns into %2F, so it cannot split the path, and é takes two
  // escapes, %C3%A9. Three dots pass because only "." and ".." are dot segments.
  for (const Case& c :
       {Case{"abc", "/v1/uploads/abc/abort"},
        Case{QString::fromUtf8("a b/é"), "/v1/uploads/a%20b%2F%C3%A9/abort"},
        Case{"a.b_c~d-e", "/v1/uploads/a.b_c~d-e/abort"}, Case{"...", "/v1/uploads/.../abort"},
        Case{"?#%", "/v1/uploads/%3F%23%25/abort"}}) {
    SCOPED_TRACE(c.id.toStdString());
    runTask(client.abortUpload(c.id));
    EXPECT_EQ(last().request.path, c.path);
  }
  // Two parameters show that values fill the placeholders in order: u1 for the upload, then c9 for
  // the comment.
  runTask(client.deleteUploadComment(DeleteUploadComment::Path{"u1", "c9"}));
  EXPECT_EQ(last().request.method, "DELETE");
  EXPECT_EQ(last().request.path, "/v1/uploads/u1/comments/c9");
}

TEST_F(ClientCall, RefusesEmptyAndDotSegmentParametersBeforeSending) {
  for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
    SCOPED_TRACE(id.toStdString());
    const ClientError e = failureOf(client.abortUpload(id));
    EXPECT_EQ(e.kind(), ClientError::Kind::Encoding);
    EXPECT_EQ(e.operationId(), "abortUpload");
  }
  // Checked after all three ids: the double records a call before it does anything else, so an
  // empty list proves that none of them reached the transport.
  EXPECT_TRUE(transport->sent.empty());
}

TEST_F(ClientCall, WritesQueryItemsInDeclaredOrder) {
  // With no item set there is no question mark either.
  runTask(client.listNotifications(ListNotifications::Query{}));
  EXPECT_EQ(last().request.pathAndQuery(), "/v1/notifications");
  // Zero and negative values are still written; an item is left out only when unset, not when its
  // value is 0.
  for (std::int64_t after : {42LL, 0LL, -7LL}) {
    runTask(client.listNotifications(ListNotifications::Query{after}));
    EXPECT_EQ(last().request.pathAndQuery(),
              "/v1/notifications?after=" + QByteArray::number(after));
  }
  // The fields are set in a different order from the expected text, so a writer that followed
  // assignment order would fail. In the values a space becomes %20, & becomes %26 and / becomes
  // %2F, which keeps "a b&c" a single item.
  ListUploads::Query query;
  query.kind = ListUploads::Query::KindPayload::gif;
  query.sort = ListUploads::Query::SortPayload::size;
  query.limit = 20;
  query.q = "a b&c";
  query.cursor = "n/1";
  runTask(client.listUploads(query));
  EXPECT_EQ(last().request.query, "cursor=n%2F1&limit=20&sort=size&q=a%20b%26c&kind=gif");
  runTask(client.listUploads(ListUploads::Query{}));
  EXPECT_EQ(last().request.pathAndQuery(), "/v1/uploads");
}

TEST_F(ClientCall, WritesAcceptFromTheEntriesWithQualities) {
  runTask(client.getMe());
  EXPECT_EQ(last().request.headers.value("Accept"), "application/json");
  EXPECT_FALSE(last().request.headers.contains("Content-Type"));
  EXPECT_FALSE(last().request.headers.contains("Content-Length"));
  EXPECT_FALSE(last().body);
  // Qualities are whole thousandths: 500 is written as q=0.500 and 0 as q=0.000, while 1000 is the
  // default of 1 and gets no q parameter. Entries keep their given order and are not sorted by
  // quality.
  Headers headers;
  headers.accept = {{AcceptableContentType::json(), 500},
                    {AcceptableContentType::other("text/plain"), 1000},
                    {AcceptableContentType::other("*/*"), 0}};
  runTask(client.getMe(headers));
  EXPECT_EQ(last().request.headers.value("Accept"),
            "application/json; q=0.500, text/plain, */*; q=0.000");
  // An explicitly empty accept list yields an empty value and does not fall back to
  // application/json.
  runTask(client.getMe(Headers{{}}));
  EXPECT_EQ(last().request.headers.value("Accept"), "");
}

TEST_F(ClientCall, SendsBodiesSortedPrettyWithExactLength) {
  // Leaving the optional body out sends no body and neither of the two content headers.
  runTask(client.completeUpload(IdPath{"abc"}));
  EXPECT_EQ(last().request.method, "POST");
  EXPECT_FALSE(last().body);
  EXPECT_FALSE(last().request.headers.contains("Content-Type"));
  EXPECT_FALSE(last().request.headers.contains("Content-Length"));

  // The parts go in as 2, 1 and must come out as 2, 1: sorting applies to object keys, where etag
  // comes before partNumber, and never to array elements. The quotes inside the tag and the slash
  // are escaped.
  S::CompleteUploadRequest parts{{{2, "\"e2\""}, {1, "e/1"}}};
  runTask(client.completeUpload(IdPath{"abc"}, {}, json(parts)));
  const QByteArray expected =
      "{\n  \"parts\": [\n    {\n      \"etag\": \"\\\"e2\\\"\",\n      \"partNumber\": 2\n    },\n"
      "    {\n      \"etag\": \"e\\/1\",\n      \"partNumber\": 1\n    }\n  ]\n}";
  EXPECT_EQ(*last().body, expected);
  EXPECT_EQ(last().request.headers.value("Content-Type"), "application/json; charset=utf-8");
  // The length counts the bytes of the written text, with its indentation and escapes.
  EXPECT_EQ(last().request.headers.value("Content-Length"), QByteArray::number(expected.size()));

  // An empty object stays {} even in pretty style, while an empty required list is still written
  // under its key.
  runTask(client.updateSettings({}, json(S::SettingsPatch{})));
  EXPECT_EQ(last().request.method, "PATCH");
  EXPECT_EQ(*last().body, "{}");
  runTask(client.getPartUrls(IdPath{"u"}, {}, json(S::PartUrlsRequest{})));
  EXPECT_EQ(*last().body, "{\n  \"partNumbers\": []\n}");
}

TEST_F(ClientCall, AscendingPartListFromTheTagMap) {
  // Part numbers are the map's keys, so the list comes out as 1, 2, 3 although 3 was given first.
  const auto list = S::partListInOrder({{3, "c"}, {1, "a"}, {2, "b"}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].partNumber, 1);
  EXPECT_EQ(list[2].etag, "c");
}

TEST_F(ClientCall, JudgesTheContentTypeOfDocumentedAnswers) {
  const QByteArray me = R"({"id":"1","email":"e","name":"n","plan":"p","storageUsedBytes":1,
                           "storageLimitBytes":2,"role":"user"})";
  // Parameters, letter case and wildcards do not matter, and even a value that is no media type,
  // like "garbage", lets the body be decoded. Below, a missing header is accepted as well; a
  // well-formed different type, text/html, is refused.
  for (const char* type : {"application/json; charset=utf-8", "Application/JSON", "*/*",
                           "application/*", "application/json;", "garbage"}) {
    SCOPED_TRACE(type);
    transport->answer(200, me, {{"Content-Type", type}});
    EXPECT_EQ(runTask(client.getMe()).ok().body.json().id, "1");
  }
  transport->answer(200, me, {});
  EXPECT_NO_THROW(runTask(client.getMe()));
  transport->answer(200, me, {{"Content-Type", "text/html"}});
  const ClientError e = failureOf(client.getMe());
  EXPECT_EQ(e.kind(), ClientError::Kind::UnexpectedContentType);
  EXPECT_TRUE(e.causeDescription().contains("application/json"));
  EXPECT_TRUE(e.causeDescription().contains("text/html"));
  // The refused answer travels with the error, so a caller can still see that the status was 200.
  ASSERT_TRUE(e.response());
  EXPECT_EQ(e.response()->status, 200);
}

TEST_F(ClientCall, ReadsStatusesIntoAlternatives) {
  // An empty body and an absent one differ: answer(200, "") supplies zero bytes, which fail to
  // parse, while answerWithoutBody supplies a null pointer, reported as MissingBody.
  transport->answer(200, "");
  EXPECT_EQ(failureOf(client.getMe()).kind(), ClientError::Kind::Decoding);
  transport->answerWithoutBody(200);
  EXPECT_EQ(failureOf(client.getMe()).kind(), ClientError::Kind::MissingBody);

  // A 204 is taken as NoContent without looking at its type or bytes. A 200 is not documented for
  // abortUpload, so it lands in undocumented and does not count as success.
  transport->answer(204, "<html>", {{"Content-Type", "text/html"}});
  EXPECT_TRUE(runTask(client.abortUpload("a")).is<NoContent>());
  transport->answer(200, "{}");
  EXPECT_EQ(runTask(client.abortUpload("a")).undocumented()->statusCode, 200);

  transport->answer(500, "oops", {{"X-Trace", "t1"}});
  const auto out = runTask(client.getMe());
  ASSERT_TRUE(out.undocumented());
  EXPECT_EQ(out.undocumented()->statusCode, 500);
  EXPECT_EQ(out.undocumented()->payload.headerFields.value("x-trace"), "t1");
  EXPECT_EQ(*out.undocumented()->payload.body, "oops");

  // Only the error text differs between the two 413 answers: "quota_exceeded" decodes, "over" is
  // refused as a decoding failure, not turned into an undocumented answer.
  transport->answer(413, R"({"error":"quota_exceeded","usedBytes":700,"limitBytes":800})");
  S::CreateUploadRequest request;
  const auto quota = runTask(client.createUpload({}, json(request)));
  EXPECT_EQ(quota.contentTooLarge().body.json().usedBytes, 700);
  transport->answer(413, R"({"error":"over","usedBytes":700,"limitBytes":800})");
  EXPECT_EQ(failureOf(client.createUpload({}, json(request))).kind(), ClientError::Kind::Decoding);
  transport->answer(200, R"({"id":"a","slug":"b"})");
  EXPECT_EQ(runTask(client.createUpload({}, json(request))).undocumented()->statusCode, 200);
}

TEST_F(ClientCall, AccessorsNameTheExpectedAlternative) {
  transport->answer(404, R"({"error":"missing","message":"gone"})");
  const auto out = runTask(client.abortUpload("a"));
  EXPECT_EQ(out.notFound().body.json().message, "gone");
  try {
    // Asking for the wrong alternative throws, and the exception names both the one wanted and the
    // one held.
    out.noContent();
    FAIL();
  } catch (const UnexpectedResponseError& e) {
    EXPECT_EQ(e.expected(), "noContent");
    EXPECT_EQ(e.actual(), "notFound");
  }
  transport->answer(500);
  const auto undocumented = runTask(client.getMe());
  try {
    undocumented.ok();
    FAIL();
  } catch (const UnexpectedResponseError& e) {
    EXPECT_EQ(e.expected(), "ok");
  }
}

TEST_F(ClientCall, RunsMiddlewaresInOrderBeforeTheTransport) {
  // Declared before the client because the steps keep references to it.
  std::vector<QByteArray> order;
  Client chained(QUrl("https://api.example"), {}, transport,
                 {std::make_shared<RecordingStep>("first", order),
                  std::make_shared<RecordingStep>("second", order)});
  runTask(chained.getMe());
  EXPECT_EQ(order, (std::vector<QByteArray>{"first:getMe", "second:getMe"}));
  EXPECT_EQ(last().request.headers.values("X-Step"), (std::vector<QByteArray>{"first", "second"}));
  EXPECT_EQ(last().operationId, "getMe");
  EXPECT_EQ(last().baseURL, QUrl("https://api.example"));
}

TEST_F(ClientCall, ClassesFailuresByStep) {
  // The step throws before calling next, so the error holds a request but no response, and its
  // cause names the step.
  Client broken(QUrl("https://api.example"), {}, transport, {std::make_shared<StepThatThrows>()});
  const ClientError m = failureOf(broken.getMe());
  EXPECT_EQ(m.kind(), ClientError::Kind::Middleware);
  EXPECT_TRUE(m.causeDescription().contains("StepThatThrows"));
  EXPECT_TRUE(m.request().has_value());
  EXPECT_FALSE(m.response().has_value());

  // fail() stays in force for later sends on this transport, so it comes after the middleware
  // case.
  transport->fail("network down");
  const ClientError t = failureOf(client.getMe());
  EXPECT_EQ(t.kind(), ClientError::Kind::Transport);
  EXPECT_EQ(t.baseURL(), QUrl("https://api.example/x"));
  // The input is kept as std::any; the pointer form of any_cast gives null on a type mismatch
  // where the reference form would throw.
  EXPECT_TRUE(std::any_cast<GetMe::Input>(&t.input()) != nullptr);
}

TEST(HttpTransportJoin, AppendsTheEscapedPathAsTextAndReplacesTheQuery) {
  struct Case {
    const char* base;
    QByteArray path;
    QByteArray query;
    const char* expected;
  };
  // The path is appended as text: a base ending in / gives a double slash, and %2F and %20 are
  // neither decoded nor escaped twice. A query in the base, old=1, is dropped in favour of the
  // request's.
  for (const Case& c : {Case{"https://h/x", "/v1/me", "", "https://h/x/v1/me"},
                        Case{"https://h/x/", "/v1/me", "", "https://h/x//v1/me"},
                        Case{"https://h?old=1", "/v1/notifications", "after=4",
                             "https://h/v1/notifications?after=4"},
                        Case{"https://h:8443/a%20b", "/v1/uploads/a%2Fb/abort", "",
                             "https://h:8443/a%20b/v1/uploads/a%2Fb/abort"}}) {
    SCOPED_TRACE(c.base);
    HttpRequest request{"GET", c.path, c.query, {}};
    EXPECT_EQ(HttpTransport::joinURL(QUrl(c.base), request).toEncoded(), c.expected);
  }
  EXPECT_FALSE(
      HttpTransport::joinURL(QUrl("no-scheme"), HttpRequest{"GET", "/v1/me", {}, {}}).isValid());
}
