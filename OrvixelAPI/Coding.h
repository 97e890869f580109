#pragma once

// Generic JSON coding, equality support and hashing for the API's records.
//
// A record lists its members once, in declaration order, in `static constexpr auto fields()`;
// the JSON key of each member is its name. From that one table come encoding (absent optionals
// left out, never null), decoding (required keys must be present and not null, unknown keys are
// ignored, integers must be exact signed 64-bit values, enumerations must match a listed raw
// value exactly) and hashing (members fed in declaration order). Equality is the defaulted
// member-wise comparison each record declares.
//
// An enumeration lists its cases and raw values with ORVIXEL_API_ENUM_CASES inside the record
// that declares it, so the table is found by argument-dependent lookup.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace orvixel::api {

// A response body that does not fit its record. The description names where (a path of keys
// and indices) and what was wrong; it never repeats a value of the body, which may be secret.
class DecodingError : public orvixel::Error {
 public:
  DecodingError(QString path, QString reason);
  const QString& path() const { return path_; }
  const QString& reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};

// The position inside the document being decoded, for the error text.
class DecodePath {
 public:
  void pushKey(std::string_view key) {
    parts_.push_back(QString::fromUtf8(key.data(), key.size()));
  }
  void pushKey(const QString& key) { parts_.push_back(key); }
  void pushIndex(qsizetype index) { parts_.push_back(QStringLiteral("[%1]").arg(index)); }
  void pop() { parts_.pop_back(); }
  QString text() const;
  [[noreturn]] void fail(const QString& reason) const;

 private:
  std::vector<QString> parts_;
};

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
  return {key, member};
}

#define ORVIXEL_API_FIELD(name) ::orvixel::api::field(#name, &Self::name)

template <class T>
concept Record = requires {
  T::fields();
};

// Records whose JSON object has free member names: the whole object is their one map member.
template <class T>
concept FreeFormRecord = Record<T> && requires {
  T::freeForm;
};

// The JSON keys of a record in declaration order, and the position of a key (exact match).
template <Record R>
std::vector<std::string_view> codingKeys() {
  return std::apply([](const auto&... f) { return std::vector<std::string_view>{f.key...}; },
                    R::fields());
}

template <Record R>
std::optional<std::size_t> codingKeyIndex(std::string_view key) {
  const auto keys = codingKeys<R>();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

template <class E>
concept ApiEnum = std::is_enum_v<E> && requires(E e) {
  enumCases(e);
};

#define ORVIXEL_API_ENUM_CASES(Enum, ...)                                   \
  friend constexpr auto enumCases(Enum) {                                   \
    using enum Enum;                                                        \
    return std::to_array<std::pair<Enum, std::string_view>>({__VA_ARGS__}); \
  }

template <ApiEnum E>
constexpr auto casesOf() {
  return enumCases(E{});
}

template <ApiEnum E>
QString rawValue(E value) {
  for (const auto& [c, text] : casesOf<E>())
    if (c == value) return QString::fromUtf8(text.data(), text.size());
  return {};
}

// The case whose raw value is exactly `text` (letter case counts), or none.
template <ApiEnum E>
std::optional<E> enumFromRawValue(QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  for (const auto& [c, raw] : casesOf<E>())
    if (std::string_view(utf8.constData(), utf8.size()) == raw) return c;
  return std::nullopt;
}

template <ApiEnum E>
std::vector<E> allCases() {
  std::vector<E> out;
  for (const auto& entry : casesOf<E>()) out.push_back(entry.first);
  return out;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ---- encoding ----

template <class T>
QJsonValue encodeJson(const T& value);

inline QJsonValue encodeValue(const QString& v) {
  return v;
}
inline QJsonValue encodeValue(std::int64_t v) {
  return QJsonValue(static_cast<qint64>(v));
}
inline QJsonValue encodeValue(bool v) {
  return v;
}

template <ApiEnum E>
QJsonValue encodeValue(E v) {
  return rawValue(v);
}

template <class T>
QJsonValue encodeValue(const std::vector<T>& list) {
  QJsonArray array;
  for (const auto& element : list) array.append(encodeJson(element));
  return array;
}

template <class T>
QJsonValue encodeValue(const std::map<QString, T>& map) {
  QJsonObject object;
  for (const auto& [key, element] : map) object.insert(key, encodeJson(element));
  return object;
}

template <Record R>
QJsonValue encodeValue(const R& record) {
  if constexpr (FreeFormRecord<R>) {
    const auto only = std::get<0>(R::fields());
    return encodeJson(record.*(only.member));
  } else {
    QJsonObject object;
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                const auto& member = record.*(f.member);
                const QString key = QString::fromUtf8(f.key.data(), f.key.size());
                if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
                  if (member) object.insert(key, encodeJson(*member));
                } else {
                  object.insert(key, encodeJson(member));
                }
              }(),
              ...);
        },
        R::fields());
    return object;
  }
}

template <class T>
QJsonValue encodeJson(const T& value) {
  return encodeValue(value);
}

// ---- decoding ----

template <class T>
struct Tag {};

template <class T>
T decodeJson(const QJsonValue& value, DecodePath& path);

QString decodeValue(Tag<QString>, const QJsonValue& value, DecodePath& path);
std::int64_t decodeValue(Tag<std::int64_t>, const QJsonValue& value, DecodePath& path);
bool decodeValue(Tag<bool>, const QJsonValue& value, DecodePath& path);

template <ApiEnum E>
E decodeValue(Tag<E>, const QJsonValue& value, DecodePath& path) {
  if (!value.isString()) path.fail(QStringLiteral("expected text"));
  if (auto c = enumFromRawValue<E>(value.toString())) return *c;
  path.fail(QStringLiteral("a value that is not one of the listed cases"));
}

template <class T>
std::vector<T> decodeValue(Tag<std::vector<T>>, const QJsonValue& value, DecodePath& path) {
  if (!value.isArray()) path.fail(QStringLiteral("expected an array"));
  const QJsonArray array = value.toArray();
  std::vector<T> out;
  out.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    path.pushIndex(i);
    if (array.at(i).isNull()) path.fail(QStringLiteral("null element"));
    out.push_back(decodeJson<T>(array.at(i), path));
    path.pop();
  }
  return out;
}

template <class T>
std::map<QString, T> decodeValue(Tag<std::map<QString, T>>, const QJsonValue& value,
                                 DecodePath& path) {
  if (!value.isObject()) path.fail(QStringLiteral("expected an object"));
  const QJsonObject object = value.toObject();
  std::map<QString, T> out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    path.pushKey(it.key());
    out.emplace(it.key(), decodeJson<T>(it.value(), path));
    path.pop();
  }
  return out;
}

// A record may check what it decoded beyond its types: `void checkDecoded(DecodePath&) const`.
template <class R>
concept CheckedRecord = requires(const R& r, DecodePath& path) {
  r.checkDecoded(path);
};

template <Record R>
R decodeValue(Tag<R>, const QJsonValue& value, DecodePath& path) {
  R record{};
  if constexpr (FreeFormRecord<R>) {
    const auto only = std::get<0>(R::fields());
    record.*(only.member) = decodeJson<std::decay_t<decltype(record.*(only.member))>>(value, path);
  } else {
    if (!value.isObject()) path.fail(QStringLiteral("expected an object"));
    const QJsonObject object = value.toObject();
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                auto& member = record.*(f.member);
                using M = std::decay_t<decltype(member)>;
                const QJsonValue v = object.value(QString::fromUtf8(f.key.data(), f.key.size()));
                path.pushKey(f.key);
                if constexpr (IsOptional<M>::value) {
                  if (!v.isUndefined() && !v.isNull())
                    member = decodeJson<typename M::value_type>(v, path);
                } else {
                  if (v.isUndefined()) path.fail(QStringLiteral("missing required key"));
                  if (v.isNull()) path.fail(QStringLiteral("null for a required key"));
                  member = decodeJson<M>(v, path);
                }
                path.pop();
              }(),
              ...);
        },
        R::fields());
  }
  if constexpr (CheckedRecord<R>) record.checkDecoded(path);
  return record;
}

template <class T>
T decodeJson(const QJsonValue& value, DecodePath& path) {
  return decodeValue(Tag<T>{}, value, path);
}

// Parses a whole body and decodes it as T; throws DecodingError (invalid JSON and the empty
// body included).
template <class T>
T decodeBody(const QByteArray& body);

QJsonValue parseJsonBody(const QByteArray& body);

template <class T>
T decodeBody(const QByteArray& body) {
  DecodePath path;
  return decodeJson<T>(parseJsonBody(body), path);
}

// ---- hashing ----

class Hasher {
 public:
  void combine(std::size_t h) {
    state_ ^= h + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
  }
  std::size_t value() const { return state_; }

 private:
  std::size_t state_ = 0;
};

inline void hashInto(Hasher& h, const QString& v) {
  h.combine(qHash(v));
}
inline void hashInto(Hasher& h, const QByteArray& v) {
  h.combine(qHash(v));
}
inline void hashInto(Hasher& h, std::int64_t v) {
  h.combine(std::hash<std::int64_t>{}(v));
}
inline void hashInto(Hasher& h, int v) {
  h.combine(std::hash<int>{}(v));
}
inline void hashInto(Hasher& h, bool v) {
  h.combine(v ? 1 : 2);
}

template <ApiEnum E>
void hashInto(Hasher& h, E v) {
  hashInto(h, rawValue(v));
}

template <class T>
void hashInto(Hasher& h, const std::optional<T>& v);
template <class T>
void hashInto(Hasher& h, const std::vector<T>& v);
template <class K, class T>
void hashInto(Hasher& h, const std::map<K, T>& v);
template <Record R>
void hashInto(Hasher& h, const R& r);
template <class... A>
void hashInto(Hasher& h, const std::variant<A...>& v);

template <class T>
void hashInto(Hasher& h, const std::optional<T>& v) {
  if (!v) {
    hashInto(h, 0);
    return;
  }
  hashInto(h, 1);
  hashInto(h, *v);
}

template <class T>
void hashInto(Hasher& h, const std::vector<T>& v) {
  hashInto(h, static_cast<std::int64_t>(v.size()));
  for (const auto& e : v) hashInto(h, e);
}

// Entries are combined so that the result does not depend on their order.
template <class K, class T>
void hashInto(Hasher& h, const std::map<K, T>& v) {
  std::size_t sum = 0;
  for (const auto& [key, value] : v) {
    Hasher entry;
    hashInto(entry, key);
    hashInto(entry, value);
    sum += entry.value();
  }
  hashInto(h, static_cast<std::int64_t>(v.size()));
  h.combine(sum);
}

template <Record R>
void hashInto(Hasher& h, const R& r) {
  std::apply([&](const auto&... f) { (hashInto(h, r.*(f.member)), ...); }, R::fields());
}

template <class... A>
void hashInto(Hasher& h, const std::variant<A...>& v) {
  hashInto(h, static_cast<std::int64_t>(v.index()));
  std::visit([&](const auto& payload) { hashInto(h, payload); }, v);
}

template <class T>
std::size_t hashOf(const T& value) {
  Hasher h;
  hashInto(h, value);
  return h.value();
}

}  // namespace orvixel::api

template <orvixel::api::Record R>
struct std::hash<R> {
  std::size_t operator()(const R& r) const { return orvixel::api::hashOf(r); }
};
