#pragma once

#include "OrvixelAPI/ClientTransport.h"
#include "OrvixelAPI/JsonWriter.h"
#include "OrvixelAPI/Operations.h"

#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace orvixel::api {

// Dates as ISO 8601 internet date-times with whole seconds and a zone. No record of the API
// holds a date today; the transcoder is part of the configuration for those that will.
struct DateTranscoder {
  QString encode(const QDateTime& date) const;
  std::optional<QDateTime> decode(const QString& text) const;
};

struct Configuration {
  struct JsonOptions {
    bool prettyPrinted = false;
    bool sortedKeys = false;  // the writer always sorts; kept so the setting reads as stated
    bool withoutEscapingSlashes = false;
  };
  DateTranscoder dateTranscoder;
  JsonOptions jsonOptions;
  std::function<QByteArray()> multipartBoundaryGenerator;  // no operation sends multipart bodies
};

// The operations of the cloud API. Each requirement takes its operation's whole Input; each
// has convenience forms that take the Input's members instead.
class APIProtocol {
 public:
  virtual ~APIProtocol() = default;

#define ORVIXEL_API_REQUIREMENT(method, Op) \
  virtual QCoro::Task<Operations::Op::Output> method(Operations::Op::Input input) = 0;
  ORVIXEL_API_OPERATIONS(ORVIXEL_API_REQUIREMENT)
#undef ORVIXEL_API_REQUIREMENT

  // Convenience forms.
  QCoro::Task<Operations::AbortUpload::Output> abortUpload(IdPath path, Headers headers);
  // Abandons the upload with this identifier, accepting JSON.
  QCoro::Task<Operations::AbortUpload::Output> abortUpload(const QString& uploadId);
  QCoro::Task<Operations::BulkDeleteUploads::Output> bulkDeleteUploads(
      Headers headers, Operations::BulkDeleteUploads::Input::Body body);
  QCoro::Task<Operations::CompleteUpload::Output> completeUpload(
      IdPath path, Headers headers = {},
      std::optional<Operations::CompleteUpload::Input::Body> body = std::nullopt);
  QCoro::Task<Operations::CreateConnectCode::Output> createConnectCode(
      Headers headers, Operations::CreateConnectCode::Input::Body body);
  QCoro::Task<Operations::ListUploads::Output> listUploads(Operations::ListUploads::Query query,
                                                           Headers headers = {});
  QCoro::Task<Operations::CreateUpload::Output> createUpload(
      Headers headers, Operations::CreateUpload::Input::Body body);
  QCoro::Task<Operations::RenameUpload::Output> renameUpload(
      IdPath path, Headers headers, Operations::RenameUpload::Input::Body body);
  QCoro::Task<Operations::DeleteUpload::Output> deleteUpload(IdPath path, Headers headers = {});
  QCoro::Task<Operations::DeleteUploadComment::Output> deleteUploadComment(
      Operations::DeleteUploadComment::Path path, Headers headers = {});
  QCoro::Task<Operations::ExchangeConnectCode::Output> exchangeConnectCode(
      Headers headers, Operations::ExchangeConnectCode::Input::Body body);
  QCoro::Task<Operations::GetMe::Output> getMe(Headers headers = {});
  QCoro::Task<Operations::GetMediaExport::Output> getMediaExport(Headers headers = {});
  QCoro::Task<Operations::RequestMediaExport::Output> requestMediaExport(Headers headers = {});
  QCoro::Task<Operations::GetPartUrls::Output> getPartUrls(
      IdPath path, Headers headers, Operations::GetPartUrls::Input::Body body);
  QCoro::Task<Operations::GetSettings::Output> getSettings(Headers headers = {});
  QCoro::Task<Operations::UpdateSettings::Output> updateSettings(
      Headers headers, Operations::UpdateSettings::Input::Body body);
  QCoro::Task<Operations::ListDevices::Output> listDevices(Headers headers = {});
  QCoro::Task<Operations::ListNotifications::Output> listNotifications(
      Operations::ListNotifications::Query query, Headers headers = {});
  QCoro::Task<Operations::ListUploadComments::Output> listUploadComments(IdPath path,
                                                                         Headers headers = {});
  QCoro::Task<Operations::RevokeDevice::Output> revokeDevice(IdPath path, Headers headers = {});
};

// The cloud API client: base URL, configuration, transport and middleware chain. A value:
// copies share the transport, and a call keeps what it needs alive until it ends, so a client
// may be dropped while its calls run. Calls may run concurrently.
class Client : public APIProtocol {
 public:
  struct State {
    QUrl serverURL;
    Configuration configuration;
    std::shared_ptr<ClientTransport> transport;
    std::vector<std::shared_ptr<ClientMiddleware>> middlewares;
  };

  Client(QUrl serverURL, Configuration configuration, std::shared_ptr<ClientTransport> transport,
         std::vector<std::shared_ptr<ClientMiddleware>> middlewares = {});

  const QUrl& serverURL() const { return state_->serverURL; }
  const Configuration& configuration() const { return state_->configuration; }

#define ORVIXEL_API_OVERRIDE(method, Op) \
  using APIProtocol::method;             \
  QCoro::Task<Operations::Op::Output> method(Operations::Op::Input input) override;
  ORVIXEL_API_OPERATIONS(ORVIXEL_API_OVERRIDE)
#undef ORVIXEL_API_OVERRIDE

 private:
  std::shared_ptr<const State> state_;
};

// A request built from an Input, before the middlewares see it.
struct BuiltRequest {
  HttpRequest request;
  std::optional<QByteArray> body;
};

QByteArray encodeRequestBody(const QJsonValue& value, const Configuration& configuration);

template <class Op>
BuiltRequest buildRequest(const typename Op::Input& input, const Configuration& configuration) {
  BuiltRequest built;
  built.request.method = QByteArray(Op::method.data(), Op::method.size());
  std::vector<QString> parameters;
  if constexpr (requires { input.path; }) parameters = pathParameters(input.path);
  built.request.path = renderPath(Op::pathTemplate, parameters);
  if constexpr (requires { input.query; }) built.request.query = queryText(input.query);
  built.request.headers.set("Accept", acceptHeaderValue(input.headers.accept));
  if constexpr (requires { input.body; }) {
    const auto* body = [&] {
      if constexpr (IsOptional<std::decay_t<decltype(input.body)>>::value)
        return input.body ? &input.body->json() : nullptr;
      else
        return &input.body.json();
    }();
    if (body) {
      built.body = encodeRequestBody(encodeJson(*body), configuration);
      built.request.headers.set("Content-Type", "application/json; charset=utf-8");
      built.request.headers.set("Content-Length", QByteArray::number(built.body->size()));
    }
  }
  return built;
}

// Runs the middlewares from `index` on and then the transport. Failures of a middleware become
// ClientError of class middleware, failures of the transport ClientError of class transport.
QCoro::Task<TransportResponse> runChain(std::shared_ptr<const Client::State> state,
                                        std::size_t index, HttpRequest request,
                                        std::optional<QByteArray> body, QUrl baseURL,
                                        QString operationId);

ClientError readFailure(std::exception_ptr failure);

template <class Op>
QCoro::Task<typename Op::Output> runCall(std::shared_ptr<const Client::State> state,
                                         typename Op::Input input) {
  const QString operationId = QString::fromLatin1(Op::id.data(), Op::id.size());
  std::optional<HttpRequest> request;
  std::optional<QByteArray> body;
  std::optional<HttpResponse> response;
  HttpBody responseBody;
  auto withContext = [&](ClientError error) {
    error.fillContext(operationId, std::any(input), request, body, state->serverURL, response,
                      responseBody);
    return error;
  };
  try {
    BuiltRequest built = buildRequest<Op>(input, state->configuration);
    request = std::move(built.request);
    body = std::move(built.body);
  } catch (const ClientError& e) {
    throw withContext(e);
  } catch (...) {
    throw withContext(ClientError(ClientError::Kind::Encoding,
                                  QStringLiteral("the request body could not be encoded"),
                                  std::current_exception()));
  }
  TransportResponse answer;
  try {
    answer = co_await runChain(state, 0, *request, body, state->serverURL, operationId);
  } catch (const ClientError& e) {
    throw withContext(e);
  }
  response = answer.response;
  responseBody = answer.body;
  try {
    co_return Op::Output::read(answer.response, answer.body);
  } catch (...) {
    throw withContext(readFailure(std::current_exception()));
  }
}

}  // namespace orvixel::api
