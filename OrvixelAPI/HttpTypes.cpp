/*
 * Keeps header fields as an ordered list, renders a request as text and parses media types. Name
 * lookups go through sameName, so letter case does not separate two fields, while entries keep the
 * spelling they arrived with. The lookups build on each other: contains asks count, value joins
 * what values collects, and set calls remove before appending.
 */
#include "OrvixelAPI/HttpTypes.h"

#include <algorithm>

namespace orvixel::api {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

HeaderFields::HeaderFields(std::initializer_list<Entry> entries) : entries_(entries) {}

// A replaced field moves to the end: setting A on the list A, B leaves B, A.
void HeaderFields::set(const QByteArray& name, const QByteArray& value) {
  remove(name);
  entries_.emplace_back(name, value);
}

void HeaderFields::add(const QByteArray& name, const QByteArray& value) {
  entries_.emplace_back(name, value);
}

void HeaderFields::remove(const QByteArray& name) {
  std::erase_if(entries_, [&](const Entry& e) { return sameName(e.first, name); });
}

bool HeaderFields::contains(const QByteArray& name) const {
  return count(name) > 0;
}

qsizetype HeaderFields::count(const QByteArray& name) const {
  return std::count_if(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return sameName(e.first, name); });
}

std::vector<QByteArray> HeaderFields::values(const QByteArray& name) const {
  std::vector<QByteArray> out;
  for (const auto& [n, v] : entries_)
    if (sameName(n, name)) out.push_back(v);
  return out;
}

// A field present with an empty value gives an empty string, not nullopt. Two fields "a" and "b"
// give "a, b".
std::optional<QByteArray> HeaderFields::value(const QByteArray& name) const {
  const auto all = values(name);
  if (all.empty()) return std::nullopt;
  QByteArray joined = all.front();
  for (std::size_t i = 1; i < all.size(); ++i) joined += ", " + all[i];
  return joined;
}

// Names are hashed in lower case although operator== compares them as written. Equal lists still
// hash alike; lists differing only in name case merely share a hash.
void hashInto(Hasher& h, const HeaderFields& fields) {
  hashInto(h, static_cast<std::int64_t>(fields.entries().size()));
  for (const auto& [n, v] : fields.entries()) {
    hashInto(h, n.toLower());
    hashInto(h, v);
  }
}

bool isSecretHeader(const QByteArray& name) {
  for (const char* secret :
       {"authorization", "set-auth-token", "cookie", "set-cookie", "proxy-authorization"})
    if (sameName(name, secret)) return true;
  return false;
}

QString HttpRequest::describe() const {
  QString out = QString::fromLatin1(method + ' ' + pathAndQuery());
  for (const auto& [n, v] : headers.entries()) {
    // The two-argument arg() substitutes in one pass, so a "%2" inside a header name is not
    // expanded.
    out += QStringLiteral("\n%1: %2")
               .arg(QString::fromLatin1(n),
                    isSecretHeader(n) ? QStringLiteral("<redacted>") : QString::fromUtf8(v));
  }
  return out;
}

std::optional<MediaType> parseMediaType(const QByteArray& text) {
  const QList<QByteArray> pieces = text.split(';');
  // Splitting empty text still yields one empty piece, so front() has an element.
  const QByteArray essence = pieces.front().trimmed();
  const qsizetype slash = essence.indexOf('/');
  // Refuses "json", "/json" and "text/".
  if (slash <= 0 || slash == essence.size() - 1) return std::nullopt;
  MediaType media;
  media.type = QString::fromLatin1(essence.left(slash).trimmed());
  media.subtype = QString::fromLatin1(essence.mid(slash + 1).trimmed());
  if (media.type.isEmpty() || media.subtype.isEmpty() || media.subtype.contains(u'/'))
    return std::nullopt;
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const QByteArray parameter = pieces[i].trimmed();
    // An empty piece is tolerated, so "application/json;" parses.
    if (parameter.isEmpty()) continue;
    const qsizetype eq = parameter.indexOf('=');
    // One parameter without a name or "=" rejects the whole value, not just that parameter.
    if (eq <= 0) return std::nullopt;
    media.parameters.emplace_back(QString::fromLatin1(parameter.left(eq).trimmed()).toLower(),
                                  QString::fromLatin1(parameter.mid(eq + 1).trimmed()));
  }
  return media;
}

}  // namespace orvixel::api
