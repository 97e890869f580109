// The browser sign-in through the loopback callback, and the account refresh.

#include "Orvixel/cloud/BrowserSignIn.h"
#include "Orvixel/cloud/CloudAccount.h"
#include "tests/cloud/CloudFixture.h"
#include "tests/support/Eventually.h"

#include <QTcpSocket>
#include <QUrlQuery>

using namespace orvixel;
using orvixel::test::FakeReply;

namespace {

// Every hook is bound to the fixture itself, so a sign-in opens no real browser: addresses land in
// opened, toast titles in toasts, and signedIn counts the notices. A test starts a sign-in, reads
// the state and port from the captured address, then plays the browser's part with browse().
class SignIn : public test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    // Later tests assert that no token is stored after a failed or ignored callback, so whatever
    // the base setup leaves in the store has to go first.
    api::TokenStore::clear();
    BrowserSignIn::Hooks h;
    h.apiURL = [this] { return cloud.apiURL(); };
    h.cloudURL = [] { return QUrl("https://cloud.example"); };
    h.openURL = [this](const QUrl& url) {
      opened << url;
      return true;
    };
    h.signedIn = [this] { ++signedIn; };
    h.toast = [this](const QString& title, const std::optional<QString>&) { toasts << title; };
    signIn = std::make_unique<BrowserSignIn>(std::move(h));
  }

  // What the browser does: one GET to the listener, the whole answer read back.
  QByteArray browse(const QByteArray& target, quint16 port = 0) {
    QTcpSocket socket;
    // Port 0 stands for "the current listener". It is looked up at the moment of the call, so
    // after a second start() the request goes to the newer port.
    socket.connectToHost(QHostAddress::LocalHost, port ? port : signIn->port());
    EXPECT_TRUE(socket.waitForConnected(2000));
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // The end of the answer is recognised by the listener closing the connection, not by a length
    // header. Bytes are collected on the way because they may come in pieces, and the last
    // readAll() picks up what arrived just before the close.
    test::eventually([&] {
      answer += socket.readAll();
      return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
  }
  // Reads from the newest opened address, so a value needed from an earlier start() must be saved
  // before the next one. At least one address must have been opened, since last() on an empty list
  // is invalid.
  QString sent(const char* name) {
    return QUrlQuery(opened.last()).queryItemValue(name, QUrl::FullyDecoded);
  }

  std::unique_ptr<BrowserSignIn> signIn;
  QList<QUrl> opened;
  QStringList toasts;
  int signedIn = 0;
};

}  // namespace

TEST_F(SignIn, TheCallbackWithTheStateAndACodeStoresTheToken) {
  int completed = 0;
  signIn->start([&] { ++completed; });
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].path(), "/connect");
  EXPECT_EQ(sent("redirect"), QString("http://127.0.0.1:%1/callback").arg(signIn->port()));
  const QString state = sent("state");
  // 32 bytes in unpadded base64url give 43 characters: 256 bits at 6 bits a character is 42.67,
  // rounded up.
  EXPECT_EQ(state.size(), 43);
  cloud.script("POST", "/v1/connect/token",
               FakeReply::json(200, QByteArray(R"({"token":"fresh"})")));

  const QByteArray answer =
      browse("/callback?state=" + QUrl::toPercentEncoding(state) + "&code=abc");
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(answer.contains("Cache-Control: no-store"));
  EXPECT_TRUE(answer.contains("You're signed in to Orvixel"));
  // The page the browser receives does not prove that the code exchange has ended, so the
  // completion is waited for before the token, the notice and the toast are checked.
  ASSERT_TRUE(test::eventually([&] { return completed == 1; }));
  EXPECT_EQ(api::TokenStore::read(), "fresh");
  EXPECT_EQ(signedIn, 1);
  EXPECT_EQ(toasts, QStringList{"Signed in"});
  const QJsonObject exchange = cloud.requests("POST", "/v1/connect/token").front().json();
  EXPECT_EQ(exchange["code"].toString(), "abc");
  // Ties the two halves together: the challenge in the opened address must be derivable from the
  // verifier that is sent only with the exchange.
  EXPECT_EQ(BrowserSignIn::pkceChallenge(exchange["verifier"].toString()), sent("challenge"));
  EXPECT_FALSE(signIn->isPending());
}

// A wrong or absent state still gets a readable 200 page, while another path, even one differing
// by a trailing slash, gets 404. In all four cases the same listener stays pending, so a stray
// request cannot use up the sign-in the user is still completing.
TEST_F(SignIn, RequestsThatAreNoMatchingCallbackChangeNothing) {
  signIn->start();
  const struct {
    QByteArray target;
    const char* status;
  } cases[] = {{"/callback?state=wrong&code=abc", "200 OK"},
               {"/callback?code=abc", "200 OK"},
               {"/callback/?state=x", "404 Not Found"},
               {"/other", "404 Not Found"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.constData());
    EXPECT_TRUE(browse(c.target).startsWith(QByteArray("HTTP/1.1 ") + c.status));
    EXPECT_TRUE(signIn->isPending());
  }
  EXPECT_TRUE(browse("/callback?state=wrong").contains("This sign-in link has expired"));
  EXPECT_TRUE(cloud.requests("POST", "/v1/connect/token").empty());
  EXPECT_FALSE(api::TokenStore::read());
}

// One exchange has to run both completions: the first caller's is carried over to the second
// start(), which is why the count ends at 2 and not 1.
TEST_F(SignIn, ASecondStartReplacesTheListenerAndKeepsTheWaitingCompletions) {
  int completed = 0;
  signIn->start([&] { ++completed; });
  const quint16 firstPort = signIn->port();
  const QString firstState = sent("state");
  signIn->start([&] { ++completed; });
  EXPECT_NE(sent("state"), firstState);
  EXPECT_NE(signIn->port(), firstPort);
  cloud.script("POST", "/v1/connect/token", FakeReply::json(200, QByteArray(R"({"token":"t"})")));
  browse("/callback?state=" + QUrl::toPercentEncoding(sent("state")) + "&code=c");
  ASSERT_TRUE(test::eventually([&] { return completed == 2; }));
}

// Rows without a reply carry no code, so no exchange is scripted for them. The other rows fail at
// the exchange, and the HTTP status picks the text: 400, 409 and 502 each have their own. A failed
// sign-in runs no completion and stores nothing.
TEST_F(SignIn, CancelledAndRefusedSignInsSayWhy) {
  const struct {
    std::optional<FakeReply> reply;
    QByteArray query;
    const char* toast;
  } cases[] = {
      {std::nullopt, "&error=cancelled", "Sign-in cancelled"},
      {std::nullopt, "", "Sign-in didn't finish"},
      {FakeReply::json(400, QByteArray(R"({"error":"x"})")), "&code=c", "Sign-in expired"},
      {FakeReply::json(409, QByteArray(R"({"error":"x"})")), "&code=c",
       "Another computer just signed in"},
      {FakeReply::serverError(502), "&code=c", "Sign-in failed (502)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    // Without this, front() would still be the toast of the row before and the wait below would
    // end at once.
    toasts.clear();
    if (c.reply) cloud.script("POST", "/v1/connect/token", *c.reply);
    int completed = 0;
    signIn->start([&] { ++completed; });
    browse("/callback?state=" + QUrl::toPercentEncoding(sent("state")) + c.query);
    ASSERT_TRUE(test::eventually([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.front(), c.toast);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(api::TokenStore::read());
  }
}

TEST(SignInValues, TokensAndChallengesAreBase64UrlOfTheRightLength) {
  const QString a = BrowserSignIn::randomToken();
  EXPECT_EQ(a.size(), 43);
  EXPECT_NE(a, BrowserSignIn::randomToken());
  EXPECT_FALSE(a.contains('+') || a.contains('/') || a.contains('='));
  // The RFC 7636 example.
  EXPECT_EQ(BrowserSignIn::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

class AccountRefresh : public test::CloudTest {};

// Four refreshes make three requests. The first succeeds, the 500 leaves the token in place, the
// refused one clears it and gives the single notice, and the fourth finds no token and sends
// nothing.
TEST_F(AccountRefresh, ARefusedTokenSignsOutOnceAndOtherFailuresChangeNothing) {
  int notices = 0;
  CloudAccount::Hooks h;
  h.apiURL = [this] { return cloud.apiURL(); };
  h.signedOut = [&] { ++notices; };
  CloudAccount account(std::move(h));
  EXPECT_TRUE(test::runTask(account.refresh()).has_value());

  cloud.script("GET", "/v1/me", FakeReply::serverError(500));
  EXPECT_FALSE(test::runTask(account.refresh()));
  EXPECT_TRUE(api::TokenStore::read());

  cloud.setValidToken("other");
  EXPECT_FALSE(test::runTask(account.refresh()));
  EXPECT_FALSE(test::runTask(account.refresh()));  // no token: no request
  EXPECT_FALSE(api::TokenStore::read());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(cloud.requests("GET", "/v1/me").size(), 3u);
}
