/*
 * Adds the stored token to outgoing requests and remembers, for the life of the process, which
 * tokens were answered 401. The set of digests is shared by all instances and is touched only
 * under its mutex. A later success does not remove an entry; only forgetRejected empties the set.
 */
#include "OrvixelAPI/BearerAuthMiddleware.h"

#include "OrvixelAPI/TokenStore.h"

#include <QCryptographicHash>

#include <mutex>
#include <set>

namespace orvixel::api {
namespace {

std::mutex& rejectedMutex() {
  static std::mutex m;
  return m;
}

std::set<QByteArray>& rejected() {
  static std::set<QByteArray> digests;
  return digests;
}

QByteArray digestOf(const QString& token) {
  return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace

QCoro::Task<TransportResponse> BearerAuthMiddleware::intercept(HttpRequest request,
                                                               std::optional<QByteArray> body,
                                                               QUrl baseURL, QString, Next next) {
  const std::optional<QString> token = TokenStore::read();
  if (token) request.headers.set("Authorization", "Bearer " + token->toUtf8());
  TransportResponse answer = co_await next(std::move(request), std::move(body), std::move(baseURL));
  // The digest is of the copy read before sending, so a token saved while the request was under
  // way is not blamed. A 401 to a request without a token records nothing. The lock is taken after
  // the await and is never held across a suspension.
  if (token && answer.response.status == 401) {
    std::lock_guard lock(rejectedMutex());
    rejected().insert(digestOf(*token));
  }
  co_return answer;
}

bool BearerAuthMiddleware::wasRejected(const QString& token) {
  std::lock_guard lock(rejectedMutex());
  return rejected().contains(digestOf(token));
}

void BearerAuthMiddleware::forgetRejected() {
  std::lock_guard lock(rejectedMutex());
  rejected().clear();
}

}  // namespace orvixel::api
