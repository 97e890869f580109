/*
 * Builds the errors a failed call reports and keeps their text in step with their context. A
 * ClientError starts with its kind and cause only; fillContext then adds what the call had seen
 * and has refreshDescription rebuild the text.
 */
#include "OrvixelAPI/ClientError.h"

namespace orvixel::api {

ClientError::ClientError(Kind kind, QString causeDescription, std::exception_ptr underlying)
    : orvixel::Error(causeDescription),
      kind_(kind),
      cause_(std::move(causeDescription)),
      underlying_(std::move(underlying)) {}

QString ClientError::kindName(Kind kind) {
  switch (kind) {
    case Kind::Encoding:
      return QStringLiteral("encoding");
    case Kind::Middleware:
      return QStringLiteral("middleware");
    case Kind::Transport:
      return QStringLiteral("transport");
    case Kind::UnexpectedContentType:
      return QStringLiteral("unexpectedContentType");
    case Kind::MissingBody:
      return QStringLiteral("missingBody");
    case Kind::Decoding:
      return QStringLiteral("decoding");
  }
  return {};
}

// Each field is taken only while it is still unset, so the first caller to supply it wins and a
// later call fills just the gaps.
void ClientError::fillContext(const QString& operationId, const std::any& input,
                              const std::optional<HttpRequest>& request,
                              const std::optional<QByteArray>& requestBody, const QUrl& baseURL,
                              const std::optional<HttpResponse>& response,
                              const HttpBody& responseBody) {
  if (operationId_.isEmpty()) operationId_ = operationId;
  if (!input_.has_value()) input_ = input;
  if (!request_) request_ = request;
  if (!requestBody_) requestBody_ = requestBody;
  if (baseURL_.isEmpty()) baseURL_ = baseURL;
  if (!response_) response_ = response;
  if (!responseBody_) responseBody_ = responseBody;
  refreshDescription();
}

// Starts from cause_, not from the current description, so repeated calls do not nest the text.
// Operation getMe, kind Transport, cause "timeout" and status 503 give "getMe failed (transport):
// timeout [status 503]".
void ClientError::refreshDescription() {
  QString text = QStringLiteral("%1 failed (%2): %3").arg(operationId_, kindName(kind_), cause_);
  if (response_) text += QStringLiteral(" [status %1]").arg(response_->status);
  // Replaces only the base part; the context fields stay.
  static_cast<orvixel::Error&>(*this) = orvixel::Error(text);
}

UnexpectedResponseError::UnexpectedResponseError(QString expected, QString actual, std::any output)
    : orvixel::Error(
          QStringLiteral("Unexpected answer: expected \"%1\", got \"%2\".").arg(expected, actual)),
      expected_(std::move(expected)),
      actual_(std::move(actual)),
      output_(std::move(output)) {}

}  // namespace orvixel::api
