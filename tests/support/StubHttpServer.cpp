/*
 * Serves scripted HTTP answers on the loopback interface from the thread's event loop. Bytes
 * gather in a buffer per socket until a whole request can be taken off the front; it is then
 * recorded, announced, and either answered through the responder or queued while hold is set.
 * Closing a socket drops its buffer, and queued entries keep only a weak pointer to it.
 */
#include "tests/support/StubHttpServer.h"

#include "tests/support/RecordedRequest.h"

#include <QTcpSocket>

namespace orvixel::test {

StubHttpServer::StubHttpServer(QObject* parent) : QObject(parent) {
  // Port 0 lets the system pick a free port, which port() then reports.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers_.remove(socket);
        // Deleted later because the socket is still emitting this signal.
        socket->deleteLater();
      });
    }
  });
  setStatus(200);
}

StubHttpServer::~StubHttpServer() {
  // The sockets go before the members their signals touch.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
    socket->disconnect(this);
    delete socket;
  }
}

QUrl StubHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void StubHttpServer::setStatus(int status) {
  responder_ = [status](const Request&) { return Response{status, {}, {}}; };
}

void StubHttpServer::releaseHeld() {
  // The queue is emptied before answering, so each request is answered once. Hold itself stays on,
  // and later requests queue again.
  const auto held = std::exchange(held_, {});
  for (const auto& [socket, request] : held)
    if (socket) answer(socket, request);
}

void StubHttpServer::abortConnections() {
  // Forgotten first, so a later releaseHeld has nothing left to answer.
  held_.clear();
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
}

void StubHttpServer::onReadyRead(QTcpSocket* socket) {
  buffers_[socket] += socket->readAll();
  // Answering (a dropped answer) or a requestReceived handler may close the connection, which
  // removes its buffer: it is looked up afresh for every request.
  while (buffers_.contains(socket)) {
    std::optional<RecordedRequest> received = RecordedRequest::take(buffers_[socket]);
    if (!received) return;
    Request request;
    request.method = received->method;
    request.target =
        received->query.isEmpty() ? received->path : received->path + '?' + received->query;
    for (const auto& [name, value] : received->headers)
      request.headers.insert(name.toLower(), value);
    request.body = received->body;
    // Recorded before the signal so that a handler sees this request. Hold is read after it, so a
    // handler can still hold this one.
    requests_.append(request);
    emit requestReceived();
    if (hold_)
      held_.append({QPointer<QTcpSocket>(socket), request});
    else
      answer(socket, request);
  }
}

void StubHttpServer::answer(QTcpSocket* socket, const Request& request) {
  const Response response = responder_(request);
  if (response.drop) {
    // Aborting emits disconnected at once, which removes the buffer and ends the loop in
    // onReadyRead.
    socket->abort();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n" + response.body;
  socket->write(out);
  socket->flush();
}

}  // namespace orvixel::test
