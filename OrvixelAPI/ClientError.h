#pragma once

#include "OrvixelAPI/HttpTypes.h"
#include "platform/core/Error.h"

#include <QUrl>

#include <any>
#include <exception>
#include <optional>

namespace orvixel::api {

// A failure of one call: everything the call had seen when it failed. Its description names
// the operation, the class of failure and the cause, never a header value or a body, so it is
// safe to log and to show.
class ClientError : public orvixel::Error {
 public:
  enum class Kind { Encoding, Middleware, Transport, UnexpectedContentType, MissingBody, Decoding };

  ClientError(Kind kind, QString causeDescription, std::exception_ptr underlying = {});

  Kind kind() const { return kind_; }
  const QString& operationId() const { return operationId_; }
  const std::any& input() const { return input_; }
  const std::optional<HttpRequest>& request() const { return request_; }
  const std::optional<QByteArray>& requestBody() const { return requestBody_; }
  const QUrl& baseURL() const { return baseURL_; }
  const std::optional<HttpResponse>& response() const { return response_; }
  const HttpBody& responseBody() const { return responseBody_; }
  const QString& causeDescription() const { return cause_; }
  std::exception_ptr underlyingError() const { return underlying_; }

  // Fills what the failure does not carry yet (a failure from a nested call keeps its own).
  void fillContext(const QString& operationId, const std::any& input,
                   const std::optional<HttpRequest>& request,
                   const std::optional<QByteArray>& requestBody, const QUrl& baseURL,
                   const std::optional<HttpResponse>& response, const HttpBody& responseBody);

  static QString kindName(Kind kind);

 private:
  void refreshDescription();

  Kind kind_;
  QString cause_;
  std::exception_ptr underlying_;
  QString operationId_;
  std::any input_;
  std::optional<HttpRequest> request_;
  std::optional<QByteArray> requestBody_;
  QUrl baseURL_;
  std::optional<HttpResponse> response_;
  HttpBody responseBody_;
};

// A transport's own failure: no connection, a timeout, a cancelled request, an address that
// could not be formed, or an answer larger than the client reads.
class TransportError : public orvixel::Error {
 public:
  using orvixel::Error::Error;
};

// An Output asked for an alternative it is not.
class UnexpectedResponseError : public orvixel::Error {
 public:
  UnexpectedResponseError(QString expected, QString actual, std::any output);
  const QString& expected() const { return expected_; }
  const QString& actual() const { return actual_; }
  const std::any& output() const { return output_; }

 private:
  QString expected_;
  QString actual_;
  std::any output_;
};

}  // namespace orvixel::api
