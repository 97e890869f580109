#include "OrvixelAPI/Account.h"

#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "OrvixelAPI/JsonWriter.h"
#include "OrvixelAPI/QtTransport.h"
#include "OrvixelAPI/TokenStore.h"

#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace orvixel::api {
namespace {

constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

struct PlainAnswer {
  int status = 0;
  HeaderFields headers;
  QByteArray body;
};

// One POST through its own network manager; none when no HTTP answer came.
QCoro::Task<std::optional<PlainAnswer>> post(QUrl url, HeaderFields headers, QByteArray body,
                                             int timeoutMs) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  for (const auto& [name, value] : headers.entries()) request.setRawHeader(name, value);
  std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
  bool tooLarge = false;
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                   [raw, &tooLarge](qint64 got, qint64) {
                     if (got > kMaxBodyBytes && !tooLarge) {
                       tooLarge = true;
                       raw->abort();
                     }
                   });
  co_await raw;
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (tooLarge || !status.isValid()) co_return std::nullopt;
  PlainAnswer answer;
  answer.status = status.toInt();
  for (const auto& [name, value] : raw->rawHeaderPairs()) answer.headers.add(name, value);
  answer.body = raw->readAll();
  co_return answer;
}

}  // namespace

Client makeClient(const QUrl& baseURL) {
  Configuration configuration;
  configuration.jsonOptions = {
      .prettyPrinted = true, .sortedKeys = true, .withoutEscapingSlashes = false};
  return Client(baseURL, configuration, std::make_shared<QtTransport>(),
                {std::make_shared<BearerAuthMiddleware>()});
}

QUrl appendingPath(const QUrl& baseURL, const QString& suffix) {
  QUrl url = baseURL;
  QString path = url.path(QUrl::FullyEncoded);
  if (!path.endsWith(u'/')) path += u'/';
  url.setPath(path + suffix, QUrl::TolerantMode);
  return url;
}

QCoro::Task<void> signOut(QUrl baseURL) {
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
  const auto token = answer->headers.value("set-auth-token");
  // An empty token would count as signed in while every request fails; it is a failed sign-in.
  if (answer->status == 200 && token && !token->isEmpty()) {
    TokenStore::save(QString::fromUtf8(*token));
    co_return;
  }
  throw OrvixelError(QStringLiteral("Sign-in failed (%1): %2")
                         .arg(answer->status)
                         .arg(QString::fromUtf8(answer->body)));
}

}  // namespace orvixel::api
