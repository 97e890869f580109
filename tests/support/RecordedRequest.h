#pragma once

// One HTTP/1.1 request as a loopback test server received it, and the parser that takes it off
// the front of a connection's buffer.

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <utility>
#include <vector>

namespace orvixel::test {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;   // escaped, without the query
  QByteArray query;  // without "?"; empty when there is none
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // Every value of the header (names compared without regard to case), joined by ", ".
  std::optional<QByteArray> header(const QByteArray& name) const;
  int headerCount(const QByteArray& name) const;
  QJsonObject json() const;  // the body parsed as a JSON object (empty when it is not one)

  // Takes one whole request (its body sized by Content-Length or sent in chunks) from the front
  // of `buffer`; none while it is incomplete. A start line without a target empties the buffer.
  static std::optional<RecordedRequest> take(QByteArray& buffer);
};

}  // namespace orvixel::test
