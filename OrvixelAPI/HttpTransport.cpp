/*
 * Sends API requests through an HTTP session and turns the results into the API's own types. send
 * forms the address with joinURL, picks a session by thread, and hands over to exchange, which
 * builds the request with makeRequest and converts the answer or the transfer failure.
 */
#include "OrvixelAPI/HttpTransport.h"

#include "OrvixelAPI/ClientError.h"
#include "platform/http/HttpSession.h"

#include <QThread>

#include <set>

namespace orvixel::api {
namespace {

http::Request makeRequest(QUrl url, QByteArray method, const HeaderFields& headers,
                          std::optional<QByteArray> body, const HttpTransport::Settings& settings) {
  http::Request out(std::move(url), std::move(method));
  // Several fields of one name go out as one header with the values joined.
  std::set<QByteArray> seen;
  for (const auto& entry : headers.entries()) {
    const QByteArray& name = entry.first;
    // Names are compared in lower case, and the first spelling met is the one sent.
    if (seen.insert(name.toLower()).second) out.headers.emplace_back(name, *headers.value(name));
  }
  out.body = std::move(body);
  out.timeoutMs = settings.timeoutMs;
  out.maxBodyBytes = settings.maxBodyBytes;
  return out;
}

}  // namespace

HttpTransport::HttpTransport() : HttpTransport(Settings{}) {}
// The constructing thread becomes the home thread, the only one on which send uses session_.
HttpTransport::HttpTransport(Settings settings)
    : settings_(settings), home_(QThread::currentThread()) {}
HttpTransport::~HttpTransport() = default;

// Appends path and query as encoded text, so the base's own path is kept while its query is
// dropped: a base ending in /v1?x=1 with path /uploads and query limit=5 ends in
// /v1/uploads?limit=5. An unusable base gives an empty, invalid QUrl, which send turns into a
// TransportError.
QUrl HttpTransport::joinURL(const QUrl& baseURL, const HttpRequest& request) {
  if (!baseURL.isValid() || baseURL.scheme().isEmpty() || baseURL.host().isEmpty()) return {};
  QByteArray text = baseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment) + request.path;
  if (!request.query.isEmpty()) text += '?' + request.query;
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QCoro::Task<TransportResponse> HttpTransport::send(HttpRequest request,
                                                   std::optional<QByteArray> body, QUrl baseURL,
                                                   QString) {
  const QUrl url = joinURL(baseURL, request);
  if (!url.isValid())
    throw TransportError(QStringLiteral("the request address could not be formed"));
  if (QThread::currentThread() == home_) {
    if (!session_) session_ = std::make_unique<http::HttpSession>();
    co_return co_await exchange(*session_, url, request.method, request.headers, std::move(body),
                                settings_);
  }
  // Other threads get a session per call. It lives in this coroutine's frame, so the co_await
  // below must finish before it is destroyed.
  http::HttpSession own;
  co_return co_await exchange(own, url, request.method, request.headers, std::move(body),
                              settings_);
}

QCoro::Task<TransportResponse> HttpTransport::exchange(http::HttpSession& session, QUrl url,
                                                       QByteArray method, HeaderFields headers,
                                                       std::optional<QByteArray> body,
                                                       Settings settings) {
  http::Response answer;
  try {
    answer = co_await session.send(
        makeRequest(std::move(url), std::move(method), headers, std::move(body), settings));
  } catch (const http::TransferError& e) {
    throw TransportError(e.description());
  }
  TransportResponse out;
  out.response.status = answer.status;
  for (const auto& [name, value] : answer.headers) out.response.headers.add(name, value);
  out.body = std::make_shared<const QByteArray>(std::move(answer.body));
  co_return out;
}

}  // namespace orvixel::api
