#pragma once

#include "OrvixelAPI/ClientTransport.h"

#include <memory>

class QThread;

namespace orvixel::http {
class HttpSession;
}

namespace orvixel::api {

// The HTTP transport over the platform's HTTP session, which sends every request exactly once.
// The request's escaped path is appended to the base URL's escaped path as text and its query
// replaces the base URL's query. Requests time out after a stretch without traffic, follow
// redirects only within the same origin (so credentials never reach another host), never ignore
// TLS errors, and read at most `maxBodyBytes` of an answer (a longer one fails as a transport
// failure).
//
// Calls from the thread that made the transport share one session (and its kept-alive
// connections); a call from any other thread uses a session of its own.
class HttpTransport : public ClientTransport {
 public:
  struct Settings {
    int timeoutMs = 60'000;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
  };

  HttpTransport();
  explicit HttpTransport(Settings settings);
  ~HttpTransport() override;

  QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
                                      QUrl baseURL, QString operationId) override;

  // The address a request goes to, or an invalid URL when none can be formed.
  static QUrl joinURL(const QUrl& baseURL, const HttpRequest& request);

  // One request to a formed address on `session` under the rules above (timeout, same-origin
  // redirects, several fields of one name joined, the answer read up to the cap). Throws
  // TransportError when no answer came or it is larger than the cap.
  static QCoro::Task<TransportResponse> exchange(http::HttpSession& session, QUrl url,
                                                 QByteArray method, HeaderFields headers,
                                                 std::optional<QByteArray> body, Settings settings);

 private:
  Settings settings_;
  QThread* home_;
  std::unique_ptr<http::HttpSession> session_;
};

}  // namespace orvixel::api
