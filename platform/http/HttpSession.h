#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvixel::http {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// Not an aggregate, so that a request made inside an awaited expression is safe under GCC 12.
struct Request {
  Request() = default;
  explicit Request(QUrl url, QByteArray method = "GET")
      : url(std::move(url)), method(std::move(method)) {}

  // A part of a file sent as the body, read from disk while it goes out.
  struct FileRange {
    QString path;
    qint64 offset = 0;
    qint64 length = 0;
  };

  QUrl url;
  QByteArray method = "GET";
  HeaderList headers;  // sent as given, in this order
  std::optional<QByteArray> body;
  std::optional<FileRange> bodyFile;  // instead of `body`
  int timeoutMs = 60'000;             // the longest stretch without traffic
  qint64 maxBodyBytes = 8 * 1024 * 1024;
  int maxRedirects = 10;  // followed only within the request's origin
  // Bytes of the body sent so far and in all; runs on the session's thread during the transfer
  // and must not start or end transfers itself.
  std::function<void(qint64 sent, qint64 total)> uploadProgress;
};

struct Response {
  int status = 0;
  HeaderList headers;  // of the final answer, as received
  QByteArray body;
  QUrl url;  // where the answer came from (after same-origin redirects)

  // The value of the last header of that name (any case), empty when there is none.
  QByteArray header(const QByteArray& name) const;
};

// No answer came: no connection, a timeout, a cancellation, an address or body file that cannot
// be used, or an answer larger than the request reads.
class TransferError : public orvixel::Error {
 public:
  // Why no answer came, as far as it matters to a caller that retries: the request ran out of
  // time, the network path failed (no route, refused, reset, cut off), or anything else.
  enum class Reason { other, timedOut, connectionLost };

  explicit TransferError(QString description, Reason reason = Reason::other)
      : orvixel::Error(std::move(description)), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

class CurlMulti;

// HTTP over libcurl's multi interface, driven by the Qt event loop of the thread that made the
// session (socket notifiers and a timer; no thread of its own). Each request goes out once:
// libcurl retries a request on its own only when it reused a kept-alive connection that turned
// out dead, so every request that is not GET or HEAD takes a fresh connection. Redirects are
// followed only to the same scheme, host and port (301-303 turn a POST into a GET, 307/308 keep
// it); another origin's redirect is the answer. TLS peers are always verified; only http and
// https are spoken.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // The answer, whatever its status. Throws TransferError when none came. The session must
  // outlive its transfers.
  QCoro::Task<Response> send(Request request);

 private:
  QCoro::Task<Response> once(const Request& request);

  std::unique_ptr<CurlMulti> multi_;
};

// Whether two addresses share scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

// Whether a host, as an address's `host()` gives it, names this machine: "localhost" or a
// loopback address (127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6).
bool isLoopbackHost(const QString& host);

}  // namespace orvixel::http
