/*
 * Builds the API client and performs sign-in and sign-out as plain POST requests outside it. Both
 * calls go through the local post helper and meet the client only in TokenStore: sign-in saves the
 * token there, sign-out clears it, and the client's bearer step reads it for each request. A
 * client made before sign-in therefore works afterwards without being rebuilt.
 */
#include "OrvixelAPI/Account.h"

#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "OrvixelAPI/HttpTransport.h"
#include "OrvixelAPI/JsonWriter.h"
#include "OrvixelAPI/TokenStore.h"

#include <QJsonObject>
#include "platform/http/HttpSession.h"

namespace orvixel::api {
namespace {

// One POST through a session of its own under the transport's rules; none when no HTTP answer
// came.
QCoro::Task<std::optional<TransportResponse>> post(QUrl url, HeaderFields headers, QByteArray body,
                                                   int timeoutMs) {
  // The session lives in the coroutine's frame, so it outlasts the awaited exchange. Only
  // TransportError becomes an empty result; other exceptions reach the caller.
  http::HttpSession session;
  HttpTransport::Settings settings;
  settings.timeoutMs = timeoutMs;
  try {
    co_return co_await HttpTransport::exchange(session, std::move(url), "POST", std::move(headers),
                                               std::move(body), settings);
  } catch (const TransportError&) {
    co_return std::nullopt;
  }
}

}  // namespace

Client makeClient(const QUrl& baseURL) {
  Configuration configuration;
  configuration.jsonOptions = {
      .prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = false};
  return Client(baseURL, configuration, std::make_shared<HttpTransport>(),
                {std::make_shared<BearerAuthMiddleware>()});
}

QUrl appendingPath(const QUrl& baseURL, const QString& suffix) {
  QUrl url = baseURL;
  // The path is read encoded and set in tolerant mode so that existing escapes such as %2F
  // survive. "/api" and "/api/" both give "/api/v1/…", and an empty path gives "/v1/…"; the suffix
  // must not start with a slash.
  QString path = url.path(QUrl::FullyEncoded);
  if (!path.endsWith(u'/')) path += u'/';
  url.setPath(path + suffix, QUrl::TolerantMode);
  return url;
}

QCoro::Task<void> signOut(QUrl baseURL) {
  // Read before clearing, because the request must carry the token it ends.
  const std::optional<QString> token = TokenStore::read();
  if (token) {
    HeaderFields headers;
    headers.set("Content-Type", "application/json");
    headers.set("Authorization", "Bearer " + token->toUtf8());
    // The answer and any failure are of no interest: the token goes either way.
    co_await post(appendingPath(baseURL, QStringLiteral("v1/auth/sign-out")), headers, "{}",
                  10'000);
  }
  TokenStore::clear();
}

QCoro::Task<void> signInWithEmail(QUrl baseURL, QString email, QString password) {
  const QByteArray body = writeJson(
      QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
      JsonStyle::Compact);
  HeaderFields headers;
  headers.set("Content-Type", "application/json");
  const auto answer = co_await post(appendingPath(baseURL, QStringLiteral("v1/auth/sign-in/email")),
                                    headers, body, 60'000);
  if (!answer) throw TransportError(QStringLiteral("The sign-in request got no answer."));
  const auto token = answer->response.headers.value("set-auth-token");
  // An empty token would count as signed in while every request fails; it is a failed sign-in.
  if (answer->response.status == 200 && token && !token->isEmpty()) {
    TokenStore::save(QString::fromUtf8(*token));
    co_return;
  }
  // Also reached by a 200 without a usable token, which then reads "Sign-in failed (200): …".
  // Nothing has been saved at this point.
  throw OrvixelError(QStringLiteral("Sign-in failed (%1): %2")
                         .arg(answer->response.status)
                         .arg(QString::fromUtf8(*answer->body)));
}

}  // namespace orvixel::api
