#pragma once

#include "OrvixelAPI/ClientTransport.h"

namespace orvixel::api {

// Puts the stored bearer token on every request: "Authorization: Bearer <token>", replacing
// any earlier field of that name; with no token (or an unreadable store) the request goes out
// unchanged. The token is read anew for each request. When an answer is 401, the step notes
// (as a digest, never the token itself) that the token it sent was rejected.
class BearerAuthMiddleware : public ClientMiddleware {
 public:
  QCoro::Task<TransportResponse> intercept(HttpRequest request, std::optional<QByteArray> body,
                                           QUrl baseURL, QString operationId, Next next) override;
  QString name() const override { return QStringLiteral("BearerAuthMiddleware"); }

  // Whether a request that carried this token was answered 401 in this process.
  static bool wasRejected(const QString& token);
  static void forgetRejected();
};

}  // namespace orvixel::api
