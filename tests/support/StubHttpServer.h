#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace orvixel::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and answers each with
// what the responder returns (200 and an empty body unless told). With `hold` set, answers wait
// until `releaseHeld`, so a test can act while a request is in flight.
class StubHttpServer : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };
  struct Response {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool drop = false;  // close the connection without an answer
  };
  using Responder = std::function<Response(const Request&)>;

  explicit StubHttpServer(QObject* parent = nullptr);
  ~StubHttpServer() override;

  quint16 port() const { return server_.serverPort(); }
  // "http://127.0.0.1:<port>" followed by `path`.
  QUrl url(const QString& path = QString()) const;

  void setStatus(int status);
  void setResponder(Responder responder) { responder_ = std::move(responder); }
  void setHold(bool hold) { hold_ = hold; }
  void releaseHeld();

  // Drops every open connection unanswered (a transport failure for the client).
  void abortConnections();

  const QList<Request>& requests() const { return requests_; }
  void clear() { requests_.clear(); }

 signals:
  void requestReceived();

 private:
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const Request& request);

  QTcpServer server_;
  Responder responder_;
  bool hold_ = false;
  QList<std::pair<QPointer<QTcpSocket>, Request>> held_;
  QList<Request> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace orvixel::test
