#pragma once

#include "OrvixelAPI/HttpTypes.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvixel::api {

// Sends one request to the base URL and returns the answer. A status of any value is an
// answer; only a request that was not sent or got no answer (no network, a timeout, a
// cancellation, an address that cannot be formed) throws.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
                                              QUrl baseURL, QString operationId) = 0;
};

// One step of the request chain. It may change the request and must return an answer,
// normally that of `next`, which runs the rest of the chain and then the transport.
class ClientMiddleware {
 public:
  using Next =
      std::function<QCoro::Task<TransportResponse>(HttpRequest, std::optional<QByteArray>, QUrl)>;
  virtual ~ClientMiddleware() = default;
  virtual QCoro::Task<TransportResponse> intercept(HttpRequest request,
                                                   std::optional<QByteArray> body, QUrl baseURL,
                                                   QString operationId, Next next) = 0;
  // Names the step in the failure it causes.
  virtual QString name() const = 0;
};

}  // namespace orvixel::api
