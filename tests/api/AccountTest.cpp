// The token store, the bearer-token step, sign-out and the e-mail sign-in.

#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "OrvixelAPI/TokenStore.h"
#include "tests/api/MemoryKeychain.h"
#include "tests/api/RecordingTransport.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace orvixel::api;
using orvixel::api::test::MemoryKeychainTest;
using orvixel::api::test::RecordingTransport;
using orvixel::test::FakeCloud;
using orvixel::test::FakeReply;
using orvixel::test::runTask;

namespace {

const QString kService = QString::fromLatin1(TokenStore::service);
const QString kAccount = QString::fromLatin1(TokenStore::account);

// The empty fixtures share the in-memory keychain setup and differ in name only, which groups the
// tests into suites.
class TokenStoreTest : public MemoryKeychainTest {};
class BearerAuth : public MemoryKeychainTest {};
class SignOut : public MemoryKeychainTest {};
class EmailSignIn : public MemoryKeychainTest {};

// A step that puts its own Authorization field on the request before the bearer step runs.
class PresetAuthorization : public ClientMiddleware {
 public:
  QCoro::Task<TransportResponse> intercept(HttpRequest r, std::optional<QByteArray> b, QUrl u,
                                           QString, Next next) override {
    // Gives the bearer step an existing field to deal with: the tests can then tell whether it
    // replaced the value, left it alone or added a second one.
    r.headers.add("Authorization", "Basic old");
    co_return co_await next(std::move(r), std::move(b), std::move(u));
  }
  QString name() const override { return QStringLiteral("PresetAuthorization"); }
};

}  // namespace

TEST_F(TokenStoreTest, ReadsBackWhatWasSavedByteForByte) {
  EXPECT_FALSE(TokenStore::read());
  // Non-ASCII letters, a four-byte UTF-8 character and a trailing space would reveal any trimming
  // or narrowing on the way in or out.
  const QString token = QString::fromUtf8("tök/en+=\xf0\x9f\x94\x91 ");
  TokenStore::save(token);
  EXPECT_EQ(TokenStore::read(), token);
  EXPECT_EQ(keychain->peek(kService, kAccount), token.toUtf8());
  TokenStore::save("second");
  EXPECT_EQ(TokenStore::read(), "second");
  // The second save replaced the first item instead of adding another beside it.
  EXPECT_EQ(keychain->itemCount(), 1);
  // An empty token is a stored value, not an absent one: the read yields an empty string until
  // clear() removes the item.
  TokenStore::save("");
  EXPECT_EQ(TokenStore::read(), QString(""));
  TokenStore::clear();
  EXPECT_FALSE(TokenStore::read());
  EXPECT_NO_THROW(TokenStore::clear());
}

TEST_F(TokenStoreTest, UnreadableItemsReadAsAbsent) {
  // The bytes 0xff and 0xfe cannot occur in valid UTF-8, so this item exists but cannot be decoded
  // as text.
  keychain->put(kService, kAccount, QByteArray("\xff\xfe bad", 6));
  EXPECT_FALSE(TokenStore::read());
  keychain->put(kService, kAccount, "good");
  // The item is now readable, so the absent result below comes from the failing lookup alone.
  keychain->failFind(-7);
  EXPECT_FALSE(TokenStore::read());
}

TEST_F(TokenStoreTest, RefusedSaveReportsTheCodeAndKeepsThePreviousToken) {
  TokenStore::save("old");
  keychain->failStore(42);
  try {
    TokenStore::save("new");
    // Reached only when save() returns normally, so a refusal that goes unreported fails the test.
    FAIL();
  } catch (const TokenStore::KeychainError& e) {
    EXPECT_EQ(e.status, 42);
    EXPECT_TRUE(e.description().contains("42"));
  }
  // The refused save must not remove or overwrite the old item first, or the user would lose a
  // working token.
  EXPECT_EQ(TokenStore::read(), "old");
}

TEST_F(BearerAuth, ReadsTheTokenAnewForEveryRequest) {
  auto transport = std::make_shared<RecordingTransport>();
  // Order matters: the preset step comes first, so the bearer step sees a request that already has
  // an Authorization field.
  Client client(
      QUrl("https://api.example"), {}, transport,
      {std::make_shared<PresetAuthorization>(), std::make_shared<BearerAuthMiddleware>()});
  runTask(client.getMe());
  EXPECT_EQ(transport->sent.back().request.headers.values("Authorization"),
            std::vector<QByteArray>{"Basic old"});  // no token: left as it was
  TokenStore::save("t1");
  runTask(client.listNotifications(Operations::ListNotifications::Query{}));
  // Comparing the whole list shows that the preset value was replaced; an added field would give
  // two entries.
  EXPECT_EQ(transport->sent.back().request.headers.values("Authorization"),
            std::vector<QByteArray>{"Bearer t1"});
  TokenStore::save("");
  runTask(client.getMe());
  // An empty stored token still counts as a token, so the field is overwritten with nothing after
  // the space.
  EXPECT_EQ(transport->sent.back().request.headers.value("Authorization"), "Bearer ");
  // A failing lookup is treated like a missing token: the request still goes out, with the preset
  // value untouched.
  keychain->failFind(-1);
  runTask(client.getMe());
  EXPECT_EQ(transport->sent.back().request.headers.value("Authorization"), "Basic old");
}

TEST_F(BearerAuth, SignedOutHandlingClearsOnlyTheTokenThatWasRejected) {
  auto transport = std::make_shared<RecordingTransport>();
  Client client(QUrl("https://api.example"), {}, transport,
                {std::make_shared<BearerAuthMiddleware>()});

  // The store could not be read when the request went out: the 401 says nothing of the token.
  TokenStore::save("kept");
  keychain->failFind(-1);
  transport->answer(401, R"({"error":"unauthorized"})");
  runTask(client.getMe());
  // Lets lookups succeed again, so the checks below look at the real stored token and not at the
  // simulated failure.
  keychain->failFind(0);
  EXPECT_FALSE(TokenStore::clearIfRejected());
  EXPECT_EQ(TokenStore::read(), "kept");

  // The request carried the token and was refused.
  transport->answer(401, R"({"error":"unauthorized"})");
  runTask(client.getMe());
  EXPECT_TRUE(TokenStore::clearIfRejected());
  EXPECT_FALSE(TokenStore::read());

  // A newer sign-in stored a token that no request carried yet.
  TokenStore::save("fresh");
  // The earlier rejection concerned the previous token. Clearing on any past 401 would sign the
  // user out right after a new sign-in.
  EXPECT_FALSE(TokenStore::clearIfRejected());
  EXPECT_EQ(TokenStore::read(), "fresh");
}

TEST_F(SignOut, WithoutATokenSendsNothing) {
  FakeCloud cloud;
  runTask(signOut(cloud.apiURL()));
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_EQ(keychain->itemCount(), 0);
}

TEST_F(SignOut, PostsToTheAppendedPathThenForgetsTheToken) {
  FakeCloud cloud;
  struct Case {
    QString base;
    QByteArray path;
  };
  // The bases have no path, a path, and a path with a trailing slash. The last two must give the
  // same result, so "/api/" may not lead to "/api//v1".
  for (const Case& c : {Case{"", "/v1/auth/sign-out"}, Case{"/api", "/api/v1/auth/sign-out"},
                        Case{"/api/", "/api/v1/auth/sign-out"}}) {
    SCOPED_TRACE(c.base.toStdString());
    // Each round needs a new token, because the sign-out of the round before removed it and
    // without one nothing is sent.
    TokenStore::save("abc");
    cloud.clearLog();
    runTask(signOut(cloud.url(c.base)));
    ASSERT_EQ(cloud.requests().size(), 1u);
    const auto sent = cloud.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer abc");
    // A missing Accept field passes too; what matters is that no JSON answer is asked for.
    EXPECT_FALSE(sent.header("Accept").value_or("").contains("json"));
    EXPECT_FALSE(TokenStore::read());
  }
}

TEST_F(SignOut, GivesUpOnAServiceThatNeverAnswers) {
  FakeCloud cloud;
  cloud.script("POST", "/v1/auth/sign-out", FakeReply::empty(204).delayed(30'000));
  TokenStore::save("abc");
  QElapsedTimer timer;
  timer.start();
  runTask(signOut(cloud.apiURL()));
  // The scripted answer comes after 30 seconds, so finishing within 20 proves that sign-out
  // stopped waiting by itself. The token is forgotten even though the service never confirmed.
  EXPECT_LT(timer.elapsed(), 20'000);
  EXPECT_FALSE(TokenStore::read());
}

TEST_F(EmailSignIn, StoresTheReturnedTokenUnchanged) {
  FakeCloud cloud;
  cloud.script("POST", "/v1/auth/sign-in/email",
               FakeReply::empty(200).withHeader("Set-Auth-Token", "Tok/en+="));
  // The quote in the password checks that the body is escaped as JSON; plain string joining would
  // break it.
  runTask(signInWithEmail(cloud.apiURL(), "ada@example.test", "pa\"ss"));
  EXPECT_EQ(TokenStore::read(), "Tok/en+=");
  const auto sent = cloud.requests().front();
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.json().value("email").toString(), "ada@example.test");
  EXPECT_EQ(sent.json().value("password").toString(), "pa\"ss");
}

TEST_F(EmailSignIn, OtherAnswersFailWithStatusAndBody) {
  FakeCloud cloud;
  struct Case {
    FakeReply reply;
    QString message;
  };
  FakeReply refused = FakeReply::empty(401);
  refused.body = "Wrong password";
  // Success needs both a good status and a token that is not empty. A 200 with no token header, or
  // with an empty one, fails like the 401, and its message ends after the colon because the body
  // is empty.
  for (const Case& c :
       {Case{refused, "Sign-in failed (401): Wrong password"},
        Case{FakeReply::empty(200), "Sign-in failed (200): "},
        Case{FakeReply::empty(200).withHeader("set-auth-token", ""), "Sign-in failed (200): "}}) {
    SCOPED_TRACE(c.message.toStdString());
    cloud.script("POST", "/v1/auth/sign-in/email", c.reply);
    try {
      runTask(signInWithEmail(cloud.apiURL(), "a", "b"));
      FAIL();
    } catch (const OrvixelError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.description(), c.message);
    }
    // A failed sign-in leaves nothing in the store, which is also what lets the next round start
    // without a token.
    EXPECT_FALSE(TokenStore::read());
  }
}
