#pragma once

#include "OrvixelAPI/Coding.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvixel::api {

// Header fields in the order they were set. Names compare without regard to letter case;
// setting a field replaces every earlier field of that name.
class HeaderFields {
 public:
  using Entry = std::pair<QByteArray, QByteArray>;

  HeaderFields() = default;
  HeaderFields(std::initializer_list<Entry> entries);

  void set(const QByteArray& name, const QByteArray& value);
  void add(const QByteArray& name, const QByteArray& value);
  void remove(const QByteArray& name);
  bool contains(const QByteArray& name) const;
  // Every value of that name joined by ", ", or none when the name is absent.
  std::optional<QByteArray> value(const QByteArray& name) const;
  std::vector<QByteArray> values(const QByteArray& name) const;
  qsizetype count(const QByteArray& name) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool isEmpty() const { return entries_.empty(); }

  bool operator==(const HeaderFields&) const = default;

 private:
  std::vector<Entry> entries_;
};

void hashInto(Hasher& h, const HeaderFields& fields);

// True for header fields whose values are credentials and are never shown in any text.
bool isSecretHeader(const QByteArray& name);

// A request as the client builds it: method, the escaped path (with no scheme or host) and
// the query text without "?" (empty when there is none).
struct HttpRequest {
  QByteArray method;
  QByteArray path;
  QByteArray query;
  HeaderFields headers;

  QByteArray pathAndQuery() const { return query.isEmpty() ? path : path + '?' + query; }
  // "METHOD /path?query" with the header names; secret values read "<redacted>", other values
  // are shown. Never includes a body.
  QString describe() const;
  bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
  int status = 0;
  HeaderFields headers;
  bool operator==(const HttpResponse&) const = default;
};

// A response body as received. Shared, so that an undocumented answer can hand it on without
// copying and compare it by identity.
using HttpBody = std::shared_ptr<const QByteArray>;

struct TransportResponse {
  HttpResponse response;
  HttpBody body;
};

// Media type of a Content-Type value: type/subtype and lower-cased parameter names. None when
// the text does not parse.
struct MediaType {
  QString type;
  QString subtype;
  std::vector<std::pair<QString, QString>> parameters;
};
std::optional<MediaType> parseMediaType(const QByteArray& text);

}  // namespace orvixel::api
