/*
 * Turns typed API calls into requests that pass through a chain of middlewares to the transport,
 * and turns failures into ClientError. The operation methods hand the shared state and their Input
 * to runCall; runChain then walks the middlewares by index and ends at the transport. The state is
 * immutable and held by shared pointer, so calls under way can share it without locking and do not
 * depend on the Client object staying alive. The convenience forms at the end only pack separate
 * arguments into an Input.
 */
#include "OrvixelAPI/Client.h"

namespace orvixel::api {

using namespace Operations;

// Rebasing the date on its own fixed offset makes Qt write that offset: local 14:30 two hours
// ahead of UTC ends in "T14:30:00+02:00", while a plain local time would be written without one. A
// zero offset gives "Z". Fractions of a second are dropped by this format.
QString DateTranscoder::encode(const QDateTime& date) const {
  return date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate);
}

std::optional<QDateTime> DateTranscoder::decode(const QString& text) const {
  // Text without an offset is read by Qt as local time. Unparsable text gives an empty optional,
  // so the caller decides how to report it.
  const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

Client::Client(QUrl serverURL, Configuration configuration,
               std::shared_ptr<ClientTransport> transport,
               std::vector<std::shared_ptr<ClientMiddleware>> middlewares)
    : state_(std::make_shared<const State>(State{std::move(serverURL), std::move(configuration),
                                                 std::move(transport), std::move(middlewares)})) {}

// One definition is produced for each entry of the operation list, so for getMe and GetMe it
// defines Client::getMe taking a GetMe::Input. These functions are not coroutines themselves: they
// pass on the task from runCall, with the state shared and the input moved in.
#define ORVIXEL_API_DEFINE(method, Op)                      \
  QCoro::Task<Op::Output> Client::method(Op::Input input) { \
    return runCall<Op>(state_, std::move(input));           \
  }
ORVIXEL_API_OPERATIONS(ORVIXEL_API_DEFINE)
#undef ORVIXEL_API_DEFINE

QByteArray encodeRequestBody(const QJsonValue& value, const Configuration& configuration) {
  // The slash option is worded negatively and is inverted here: the false set by makeClient
  // becomes true, which gives escaped slashes.
  return writeJson(value,
                   configuration.jsonOptions.prettyPrinted ? JsonStyle::Pretty : JsonStyle::Compact,
                   !configuration.jsonOptions.withoutEscapingSlashes);
}

// Runs the chain from position index on. With one middleware, index 0 calls it, and its next
// starts index 1, which equals the size and goes to the transport. The parameters are taken by
// value because a coroutine's references could dangle once it suspends.
QCoro::Task<TransportResponse> runChain(std::shared_ptr<const Client::State> state,
                                        std::size_t index, HttpRequest request,
                                        std::optional<QByteArray> body, QUrl baseURL,
                                        QString operationId) {
  if (index == state->middlewares.size()) {
    try {
      co_return co_await state->transport->send(std::move(request), std::move(body),
                                                std::move(baseURL), operationId);
    } catch (const ClientError&) {
      // Already in the form callers expect, so it passes unchanged; wrapping it again would hide
      // its kind.
      throw;
    } catch (const std::exception& e) {
      // The original exception is kept as the cause beside the readable text.
      throw ClientError(ClientError::Kind::Transport,
                        QStringLiteral("the request was not answered: %1").arg(describeError(e)),
                        std::current_exception());
    }
  }
  // The reference stays valid across the await and in the handlers below, because this frame holds
  // its own share of the state.
  const auto& middleware = state->middlewares[index];
  // Captures copies, so next can be called after the middleware has suspended. Each call starts a
  // new run of the remaining steps and returns its task without waiting; a middleware that does
  // not call it ends the chain with its own answer.
  ClientMiddleware::Next next = [state, index, operationId](HttpRequest r,
                                                            std::optional<QByteArray> b, QUrl u) {
    return runChain(state, index + 1, std::move(r), std::move(b), std::move(u), operationId);
  };
  try {
    co_return co_await middleware->intercept(std::move(request), std::move(body),
                                             std::move(baseURL), operationId, std::move(next));
  } catch (const ClientError&) {
    // Errors from deeper steps and the transport surface through this await too. Letting
    // ClientError pass keeps a transport failure of kind Transport instead of relabelling it at
    // each middleware on the way out.
    throw;
  } catch (...) {
    // Whatever else arrives here is attributed to this middleware by name, including exceptions
    // not derived from std::exception.
    throw ClientError(ClientError::Kind::Middleware,
                      QStringLiteral("the request step %1 failed").arg(middleware->name()),
                      std::current_exception());
  }
}

// Rethrows the stored exception to find its type, so the pointer must not be null. The specific
// handlers have to stay ahead of the std::exception one, which would otherwise take any of them
// that derive from it. Content type and missing body errors carry no cause, while decoding errors
// keep the original. An exception outside std::exception is not converted and leaves this function
// as thrown.
ClientError readFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ContentTypeMismatch& m) {
    return ClientError(
        ClientError::Kind::UnexpectedContentType,
        QStringLiteral("expected the content type application/json, received %1").arg(m.received));
  } catch (const BodyMissing&) {
    return ClientError(ClientError::Kind::MissingBody, QStringLiteral("the answer has no body"));
  } catch (const DecodingError& e) {
    return ClientError(ClientError::Kind::Decoding, e.description(), failure);
  } catch (const std::exception& e) {
    return ClientError(ClientError::Kind::Decoding, describeError(e), failure);
  }
}

// ---- convenience forms ----

QCoro::Task<AbortUpload::Output> APIProtocol::abortUpload(IdPath path, Headers headers) {
  // Passing an Input selects the overload that takes the whole Input; the same pattern serves the
  // forms below. The braces fill Input in order, path or query first, then headers, then body, so
  // a change to its layout affects them all.
  return abortUpload(AbortUpload::Input{std::move(path), std::move(headers)});
}
QCoro::Task<AbortUpload::Output> APIProtocol::abortUpload(const QString& uploadId) {
  // Uses default headers, for callers that have only the id.
  return abortUpload(AbortUpload::Input{IdPath{uploadId}, Headers{}});
}
QCoro::Task<BulkDeleteUploads::Output> APIProtocol::bulkDeleteUploads(
    Headers headers, BulkDeleteUploads::Input::Body body) {
  return bulkDeleteUploads(BulkDeleteUploads::Input{std::move(headers), std::move(body)});
}
QCoro::Task<CompleteUpload::Output> APIProtocol::completeUpload(
    IdPath path, Headers headers, std::optional<CompleteUpload::Input::Body> body) {
  // An empty optional is passed on as it is, so an upload can be completed without supplying a
  // body.
  return completeUpload(
      CompleteUpload::Input{std::move(path), std::move(headers), std::move(body)});
}
QCoro::Task<CreateConnectCode::Output> APIProtocol::createConnectCode(
    Headers headers, CreateConnectCode::Input::Body body) {
  return createConnectCode(CreateConnectCode::Input{std::move(headers), std::move(body)});
}
QCoro::Task<ListUploads::Output> APIProtocol::listUploads(ListUploads::Query query,
                                                          Headers headers) {
  return listUploads(ListUploads::Input{std::move(query), std::move(headers)});
}
QCoro::Task<CreateUpload::Output> APIProtocol::createUpload(Headers headers,
                                                            CreateUpload::Input::Body body) {
  return createUpload(CreateUpload::Input{std::move(headers), std::move(body)});
}
QCoro::Task<RenameUpload::Output> APIProtocol::renameUpload(IdPath path, Headers headers,
                                                            RenameUpload::Input::Body body) {
  return renameUpload(RenameUpload::Input{std::move(path), std::move(headers), std::move(body)});
}
QCoro::Task<DeleteUpload::Output> APIProtocol::deleteUpload(IdPath path, Headers headers) {
  return deleteUpload(DeleteUpload::Input{std::move(path), std::move(headers)});
}
QCoro::Task<DeleteUploadComment::Output> APIProtocol::deleteUploadComment(
    DeleteUploadComment::Path path, Headers headers) {
  // Takes the operation's own Path type, not the IdPath shared by the forms that address a single
  // id.
  return deleteUploadComment(DeleteUploadComment::Input{std::move(path), std::move(headers)});
}
QCoro::Task<ExchangeConnectCode::Output> APIProtocol::exchangeConnectCode(
    Headers headers, ExchangeConnectCode::Input::Body body) {
  return exchangeConnectCode(ExchangeConnectCode::Input{std::move(headers), std::move(body)});
}
QCoro::Task<GetMe::Output> APIProtocol::getMe(Headers headers) {
  return getMe(GetMe::Input{std::move(headers)});
}
QCoro::Task<GetMediaExport::Output> APIProtocol::getMediaExport(Headers headers) {
  return getMediaExport(GetMediaExport::Input{std::move(headers)});
}
QCoro::Task<RequestMediaExport::Output> APIProtocol::requestMediaExport(Headers headers) {
  return requestMediaExport(RequestMediaExport::Input{std::move(headers)});
}
QCoro::Task<GetPartUrls::Output> APIProtocol::getPartUrls(IdPath path, Headers headers,
                                                          GetPartUrls::Input::Body body) {
  return getPartUrls(GetPartUrls::Input{std::move(path), std::move(headers), std::move(body)});
}
QCoro::Task<GetSettings::Output> APIProtocol::getSettings(Headers headers) {
  return getSettings(GetSettings::Input{std::move(headers)});
}
QCoro::Task<UpdateSettings::Output> APIProtocol::updateSettings(Headers headers,
                                                                UpdateSettings::Input::Body body) {
  return updateSettings(UpdateSettings::Input{std::move(headers), std::move(body)});
}
QCoro::Task<ListDevices::Output> APIProtocol::listDevices(Headers headers) {
  return listDevices(ListDevices::Input{std::move(headers)});
}
QCoro::Task<ListNotifications::Output> APIProtocol::listNotifications(
    ListNotifications::Query query, Headers headers) {
  return listNotifications(ListNotifications::Input{std::move(query), std::move(headers)});
}
QCoro::Task<ListUploadComments::Output> APIProtocol::listUploadComments(IdPath path,
                                                                        Headers headers) {
  return listUploadComments(ListUploadComments::Input{std::move(path), std::move(headers)});
}
QCoro::Task<RevokeDevice::Output> APIProtocol::revokeDevice(IdPath path, Headers headers) {
  return revokeDevice(RevokeDevice::Input{std::move(path), std::move(headers)});
}

}  // namespace orvixel::api
