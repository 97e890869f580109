/*
 * Cuts HTTP requests out of a growing receive buffer and answers lookups on the parsed result.
 * take() removes a request's bytes only once its head and body are complete, so a caller can
 * append what arrives and try again. Header names are compared without regard to case.
 */
#include "tests/support/RecordedRequest.h"

#include <QJsonDocument>
#include <QList>

namespace orvixel::test {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Repeated headers are joined in arrival order, so "a" and "b" give "a, b"; nullopt means absent,
// unlike an empty value.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
  std::optional<QByteArray> out;
  for (const auto& [n, v] : headers) {
    if (!sameName(n, name)) continue;
    out = out ? *out + ", " + v : v;
  }
  return out;
}

int RecordedRequest::headerCount(const QByteArray& name) const {
  int count = 0;
  for (const auto& entry : headers) count += sameName(entry.first, name) ? 1 : 0;
  return count;
}

// A body that is not a JSON object yields an empty object.
QJsonObject RecordedRequest::json() const {
  return QJsonDocument::fromJson(body).object();
}

std::optional<RecordedRequest> RecordedRequest::take(QByteArray& buffer) {
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> start = lines.front().trimmed().split(' ');
  if (start.size() < 2) {
    // No request can be read from such a start line, so everything buffered is dropped; the other
    // nullopt returns leave the buffer untouched.
    buffer.clear();
    return std::nullopt;
  }
  RecordedRequest request;
  request.method = start[0];
  const QByteArray target = start[1];
  const qsizetype q = target.indexOf('?');
  request.path = q < 0 ? target : target.left(q);
  request.query = q < 0 ? QByteArray() : target.mid(q + 1);
  qint64 length = 0;
  bool chunked = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    request.headers.emplace_back(name, value);
    if (sameName(name, "Content-Length")) length = value.toLongLong();
    if (sameName(name, "Transfer-Encoding") && value.toLower().contains("chunked")) chunked = true;
  }
  qsizetype at = end + 4;
  if (chunked) {
    QByteArray body;
    for (;;) {
      const qsizetype lineEnd = buffer.indexOf("\r\n", at);
      if (lineEnd < 0) return std::nullopt;
      bool ok = false;
      // Chunk sizes are hexadecimal and may carry an extension after ";": "1a;x" means 26 bytes.
      const qint64 size =
          buffer.mid(at, lineEnd - at).split(';').front().trimmed().toLongLong(&ok, 16);
      if (!ok) return std::nullopt;
      // The chunk's closing line break must have arrived too, also for the final chunk of size 0.
      if (buffer.size() < lineEnd + 2 + size + 2) return std::nullopt;
      body += buffer.mid(lineEnd + 2, size);
      at = lineEnd + 2 + size + 2;
      if (size == 0) break;
    }
    request.body = body;
  } else {
    if (buffer.size() < at + length) return std::nullopt;
    request.body = buffer.mid(at, length);
    at += length;
  }
  // Bytes after this request stay in the buffer for the next call.
  buffer.remove(0, at);
  return request;
}

}  // namespace orvixel::test
