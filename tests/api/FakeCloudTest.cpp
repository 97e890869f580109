// The fake cloud's model, driven through the client as the upload engine and the poller drive
// the real service.

#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/http/HttpSession.h"
#include "tests/api/MemoryKeychain.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

using namespace orvixel::api;
using namespace orvixel::api::Operations;
using orvixel::test::FakeCloud;
using orvixel::test::FakeReply;
using orvixel::test::runTask;
namespace S = orvixel::api::Components::Schemas;

namespace {

// The status stays 0 until an answer fills it in, so a default value cannot pass for a 200.
struct PutAnswer {
  int status = 0;
  QByteArray etag;
};

// Sends bytes straight to an upload URL over a plain HTTP session, bypassing the client and its
// middlewares. The parameters are taken by value so that the coroutine owns them while it is
// suspended.
QCoro::Task<PutAnswer> put(QString url, QByteArray bytes) {
  orvixel::http::HttpSession session;
  orvixel::http::Request request(QUrl(url), "PUT");
  request.body = std::move(bytes);
  const orvixel::http::Response answer = co_await session.send(std::move(request));
  co_return PutAnswer{answer.status, answer.header("ETag")};
}

// Each test gets its own cloud, a client pointed at it and a saved valid token; tests about
// missing tokens clear it themselves.
class FakeCloudModel : public orvixel::api::test::MemoryKeychainTest {
 protected:
  void SetUp() override {
    // The base SetUp swaps in the in-memory secret store, so it has to run before the token is
    // saved.
    MemoryKeychainTest::SetUp();
    TokenStore::save(cloud.validToken());
  }
  // created() throws if the answer is any other alternative, so a refused upload fails the test
  // here.
  S::CreateUploadResponse create(qint64 size) {
    S::CreateUploadRequest request;
    request.sizeBytes = size;
    return runTask(client.createUpload({}, json(request))).created().body.json();
  }

  // Must precede client, whose initializer asks the cloud for its URL; the cloud is then also
  // destroyed last.
  FakeCloud cloud;
  Client client = makeClient(cloud.apiURL());
};

}  // namespace

TEST_F(FakeCloudModel, SinglePutUploadCompletesWithAShareLink) {
  const auto created = create(5);
  ASSERT_TRUE(created.uploadUrl);
  EXPECT_FALSE(created.multipart);
  // Completing before any bytes have arrived is a conflict, and it leaves the upload open for the
  // PUT that follows.
  EXPECT_EQ(runTask(client.completeUpload(IdPath{created.id})).conflict().body.json().error,
            "incomplete");
  // "hello" is exactly the 5 bytes announced in create(5).
  const PutAnswer stored = runTask(put(*created.uploadUrl, "hello"));
  EXPECT_EQ(stored.status, 200);
  EXPECT_TRUE(stored.etag.startsWith('"'));
  const auto done = runTask(client.completeUpload(IdPath{created.id}));
  EXPECT_TRUE(done.ok().body.json().url.endsWith("/s/" + created.slug));
  EXPECT_EQ(cloud.storedBytes(created.id), "hello");
  // The storage request must not carry the account token. front() relies on the PUT above having
  // been recorded.
  EXPECT_FALSE(
      cloud.requests("PUT", "/storage/" + created.id.toUtf8()).front().header("Authorization"));
  EXPECT_EQ(runTask(client.abortUpload(created.id)).conflict().body.json().error,
            "already_completed");
}

TEST_F(FakeCloudModel, MultipartCompletionWantsEveryTagInAscendingOrder) {
  cloud.setMultipart(4, 4);
  // 10 bytes in parts of 4 make 3 parts of 4, 4 and 2 bytes.
  const auto created = create(10);
  ASSERT_TRUE(created.multipart);
  EXPECT_EQ(created.multipart->partCount, 3);
  const auto urls =
      runTask(client.getPartUrls(IdPath{created.id}, {}, json(S::PartUrlsRequest{{1, 2, 3}})))
          .ok()
          .body.json()
          .urls.additionalProperties;
  ASSERT_EQ(urls.size(), 3u);
  std::map<std::int64_t, QString> etags;
  const QByteArray file = "0123456789";
  // Part numbers start at 1, offsets at 0: part 3 begins at (3 - 1) * 4 = 8, and mid() stops at
  // the end of the data, giving "89".
  for (std::int64_t n = 1; n <= 3; ++n)
    etags[n] =
        QString::fromUtf8(runTask(put(urls.at(QString::number(n)), file.mid((n - 1) * 4, 4))).etag);

  // The order becomes 2, 1, 3, with each tag still beside its own number, so only the order can be
  // at fault. The next attempt has the right order and one wrong tag, which is a conflict instead.
  // Neither refusal closes the upload, so the third attempt succeeds.
  auto parts = S::partListInOrder(etags);
  std::swap(parts[0], parts[1]);
  EXPECT_EQ(
      runTask(client.completeUpload(IdPath{created.id}, {}, json(S::CompleteUploadRequest{parts})))
          .unprocessableContent()
          .body.json()
          .error,
      "parts_out_of_order");
  parts = S::partListInOrder(etags);
  parts[2].etag = "\"wrong\"";
  EXPECT_TRUE(
      runTask(client.completeUpload(IdPath{created.id}, {}, json(S::CompleteUploadRequest{parts})))
          .is<CompleteUpload::Output::Conflict>());
  const auto done = runTask(client.completeUpload(
      IdPath{created.id}, {}, json(S::CompleteUploadRequest{S::partListInOrder(etags)})));
  EXPECT_TRUE(done.is<CompleteUpload::Output::Ok>());
  EXPECT_EQ(cloud.storedBytes(created.id), file);
}

TEST_F(FakeCloudModel, QuotaUnknownUploadsAndMissingTokens) {
  // 700 bytes used plus 200 requested is 900, above the limit of 800.
  cloud.setQuota(700, 800);
  S::CreateUploadRequest big;
  big.sizeBytes = 200;
  const auto refused = runTask(client.createUpload({}, json(big))).contentTooLarge().body.json();
  EXPECT_EQ(refused.usedBytes, 700);
  EXPECT_EQ(refused.limitBytes, 800);
  EXPECT_TRUE(runTask(client.abortUpload("nope")).is<AbortUpload::Output::NotFound>());
  // The client was built earlier, so this shows that clearing the token affects an existing
  // client.
  TokenStore::clear();
  EXPECT_TRUE(runTask(client.getMe()).is<GetMe::Output::Unauthorized>());
}

TEST_F(FakeCloudModel, FeedPagesFromThePositionGiven) {
  // Three notifications with pages of 2: the first page holds two and reports more as 1. Its
  // lastId, passed as after, resumes behind the second item, leaving one item and more at 0.
  cloud.setNotificationPageSize(2);
  for (const char* kind : {"comment", "reply", "videoView"})
    cloud.addNotification({{"kind", kind}, {"url", "https://s/x"}, {"createdAt", "t"}});
  const auto first = runTask(client.listNotifications(ListNotifications::Query{})).ok().body.json();
  EXPECT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.more, 1);
  const auto rest =
      runTask(client.listNotifications(ListNotifications::Query{first.lastId})).ok().body.json();
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_EQ(rest.items[0].kind, S::NotificationItem::KindPayload::videoView);
  EXPECT_EQ(rest.more, 0);
}

TEST_F(FakeCloudModel, ConnectCodeExchangesOnceForItsVerifier) {
  // The exchange has to work without a saved token, since its purpose is to obtain one.
  TokenStore::clear();
  cloud.addConnectCode("code1", "verifier1", "fresh-token");
  // A wrong verifier is refused without using up the code, so the right one still succeeds next.
  // That success spends the code, and the same pair is refused the third time.
  EXPECT_TRUE(
      runTask(client.exchangeConnectCode({}, json(S::ExchangeConnectCodeRequest{"code1", "x"})))
          .is<ExchangeConnectCode::Output::BadRequest>());
  EXPECT_EQ(runTask(client.exchangeConnectCode(
                        {}, json(S::ExchangeConnectCodeRequest{"code1", "verifier1"})))
                .ok()
                .body.json()
                .token,
            "fresh-token");
  EXPECT_TRUE(runTask(client.exchangeConnectCode(
                          {}, json(S::ExchangeConnectCodeRequest{"code1", "verifier1"})))
                  .is<ExchangeConnectCode::Output::BadRequest>());
}

TEST_F(FakeCloudModel, ScriptedFaultsComeBeforeTheModel) {
  // The fault covers two matching requests, whatever their path under /v1/. getMe and
  // listNotifications use them up, and the third call reaches the model.
  cloud.script("GET", "/v1/*", FakeReply::tooManyRequests(3), 2);
  const auto limited = runTask(client.getMe());
  ASSERT_TRUE(limited.undocumented());
  EXPECT_EQ(limited.undocumented()->statusCode, 429);
  EXPECT_EQ(limited.undocumented()->payload.headerFields.value("Retry-After"), "3");
  EXPECT_TRUE(runTask(client.listNotifications(ListNotifications::Query{})).undocumented());
  EXPECT_TRUE(runTask(client.getMe()).is<GetMe::Output::Ok>());
}
