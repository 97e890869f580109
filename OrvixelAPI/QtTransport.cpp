/*
 * Sends one HTTP request over Qt Network and returns its status, headers and body, or throws
 * TransportError when there is no usable answer. Control runs from send, which forms the address
 * and picks a network manager, to exchange, which builds the request, waits for the reply and
 * enforces the body size cap. The home thread shares one manager, made on first use; a call from
 * another thread brings its own for that exchange. The manager must outlive the wait, since
 * exchange holds it by reference.
 */
#include "OrvixelAPI/QtTransport.h"

#include "OrvixelAPI/ClientError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <set>

namespace orvixel::api {
namespace {

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QNetworkRequest makeRequest(const QUrl& url, const HeaderFields& headers, int timeoutMs) {
  QNetworkRequest out(url);
  out.setTransferTimeout(timeoutMs);
  // A redirect to a different scheme, host or port ends in an error, so the request headers are
  // not carried to another origin.
  out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::SameOriginRedirectPolicy);
  // Several fields of one name go out as one header with the values joined.
  std::set<QByteArray> seen;
  for (const auto& entry : headers.entries()) {
    const QByteArray& name = entry.first;
    // Names are compared in lower case: with entries "Accept" and "accept", the first spelling is
    // sent and the second is skipped.
    if (seen.insert(name.toLower()).second) out.setRawHeader(name, *headers.value(name));
  }
  return out;
}

}  // namespace

QtTransport::QtTransport() : QtTransport(Settings{}) {}
QtTransport::QtTransport(Settings settings)
    : settings_(settings), home_(QThread::currentThread()) {}
QtTransport::~QtTransport() = default;

QUrl QtTransport::joinURL(const QUrl& baseURL, const HttpRequest& request) {
  // The empty QUrl returned here is invalid, which is what send tests before it throws.
  if (!baseURL.isValid() || baseURL.scheme().isEmpty() || baseURL.host().isEmpty()) return {};
  QByteArray text = baseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment) + request.path;
  if (!request.query.isEmpty()) text += '?' + request.query;
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QCoro::Task<TransportResponse> QtTransport::send(HttpRequest request,
                                                 std::optional<QByteArray> body, QUrl baseURL,
                                                 QString) {
  const QUrl url = joinURL(baseURL, request);
  if (!url.isValid())
    throw TransportError(QStringLiteral("the request address could not be formed"));
  // A QNetworkAccessManager may be used only on the thread it belongs to, so manager_ is neither
  // created nor touched elsewhere.
  if (QThread::currentThread() == home_) {
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    co_return co_await exchange(*manager_, url, request.method, request.headers, std::move(body),
                                settings_);
  }
  QNetworkAccessManager own;
  co_return co_await exchange(own, url, request.method, request.headers, std::move(body),
                              settings_);
}

QCoro::Task<TransportResponse> QtTransport::exchange(QNetworkAccessManager& manager, QUrl url,
                                                     QByteArray method, HeaderFields headers,
                                                     std::optional<QByteArray> body,
                                                     Settings settings) {
  const QNetworkRequest networkRequest = makeRequest(url, headers, settings.timeoutMs);
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      body ? manager.sendCustomRequest(networkRequest, method, *body)
           : manager.sendCustomRequest(networkRequest, method));

  bool tooLarge = false;
  const qint64 cap = settings.maxBodyBytes;
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                   [raw, cap, &tooLarge](qint64 got, qint64) {
                     // Stops an oversized download early. The abort finishes the reply, which
                     // resumes the wait below; the flag keeps abort from being called twice.
                     if (got > cap && !tooLarge) {
                       tooLarge = true;
                       raw->abort();
                     }
                   });
  co_await raw;

  // Tested before the status, because an aborted reply may already hold a valid one.
  if (tooLarge) throw TransportError(QStringLiteral("the answer is larger than the client reads"));
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A missing status means no HTTP answer arrived. An error status such as 404 is returned to the
  // caller, not thrown.
  if (!status.isValid()) throw TransportError(raw->errorString());

  TransportResponse out;
  out.response.status = status.toInt();
  for (const auto& [name, value] : raw->rawHeaderPairs()) out.response.headers.add(name, value);
  QByteArray bytes = raw->readAll();
  // Checks the bytes really read, whatever the progress signal reported; a body of exactly cap
  // bytes passes.
  if (bytes.size() > cap)
    throw TransportError(QStringLiteral("the answer is larger than the client reads"));
  out.body = std::make_shared<const QByteArray>(std::move(bytes));
  co_return out;
}

}  // namespace orvixel::api
