#include "tests/support/StubHttpServer.h"

#include <QTcpSocket>

namespace orvixel::test {

StubHttpServer::StubHttpServer(QObject* parent) : QObject(parent) {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers_.remove(socket);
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
  const auto held = std::exchange(held_, {});
  for (const auto& [socket, request] : held)
    if (socket) answer(socket, request);
}

void StubHttpServer::abortConnections() {
  held_.clear();
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
}

void StubHttpServer::onReadyRead(QTcpSocket* socket) {
  buffers_[socket] += socket->readAll();
  // Answering (a dropped answer) or a requestReceived handler may close the connection, which
  // removes its buffer: it is looked up afresh for every request.
  while (buffers_.contains(socket)) {
    QByteArray& buffer = buffers_[socket];
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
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
