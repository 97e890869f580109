/*
 * Parses JSON by recursive descent: read() calls value(), which looks at the next character and
 * hands over to object(), array(), string() or number(), and the containers call value() again.
 * All of them advance the shared cursor pos_. An error is recorded once in error_, and the callers
 * then unwind by checking it or a false result. The cursor and depth are not reset, so a reader
 * serves for one read().
 */
#include "platform/defaults/JsonReader.h"

#include <QStringList>

#include <cstdlib>

namespace orvixel {
namespace {

// Bounds the recursion, and with it the stack, on deeply nested input. Objects and arrays count
// together: 256 levels are read, the 257th fails.
constexpr int kMaxDepth = 256;

}  // namespace

JsonReader::JsonReader(const QByteArray& text, ObjectDecoder decodeObject)
    : text_(text), decodeObject_(std::move(decodeObject)) {}

QVariant JsonReader::read() {
  QVariant result = value();
  if (!error_.isEmpty()) return {};
  skipSpace();
  // Catches leftovers after a complete value: "{} x" fails at offset 3.
  if (pos_ != text_.size()) {
    fail("text after the value");
    return {};
  }
  return result;
}

// Keeps the first error, which is nearest to the cause, and returns false so that bool parsers can
// return its result directly.
bool JsonReader::fail(const QString& what) {
  if (error_.isEmpty()) error_ = QString("%1 at offset %2").arg(what).arg(pos_);
  return false;
}

void JsonReader::skipSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

bool JsonReader::expect(char c) {
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return fail(QString("expected '%1'").arg(c));
}

QVariant JsonReader::value() {
  skipSpace();
  if (pos_ >= text_.size()) return fail("unexpected end"), QVariant();
  const char c = text_[pos_];
  if (c == '{') return object();
  if (c == '[') return array();
  if (c == '"') {
    QString s;
    return string(&s) ? QVariant(s) : QVariant();
  }
  // A null becomes a variant of type Nullptr, which is distinct from the invalid variant returned
  // on errors. Only the prefix is compared, so in "truex" the word matches and the caller then
  // fails on the "x".
  for (const auto& [word, result] :
       {std::pair{"true", QVariant(true)}, std::pair{"false", QVariant(false)},
        std::pair{"null", QVariant::fromValue(nullptr)}}) {
    const qsizetype n = qsizetype(qstrlen(word));
    if (text_.mid(pos_, n) == word) {
      pos_ += n;
      return result;
    }
  }
  if (c == '-' || (c >= '0' && c <= '9')) return number();
  fail("unexpected character");
  return {};
}

QVariant JsonReader::object() {
  // The error paths leave depth_ raised, which does no harm because an error ends the whole read.
  if (++depth_ > kMaxDepth) return fail("nested too deeply"), QVariant();
  ++pos_;  // '{'
  QVariantMap map;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
  } else {
    for (;;) {
      skipSpace();
      QString key;
      if (!string(&key) || !expect(':')) return {};
      QVariant v = value();
      // The result's validity is not tested here; error_ is the one signal of failure in a nested
      // value.
      if (!error_.isEmpty()) return {};
      // For a duplicate key the later value replaces the earlier one.
      map.insert(key, v);
      skipSpace();
      // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is an
      // error.
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (!expect('}')) return {};
      break;
    }
  }
  --depth_;
  // Nested objects were decoded when they closed, so the decoder sees finished values inside the
  // map.
  return decodeObject_ ? decodeObject_(std::move(map)) : QVariant(map);
}

QVariant JsonReader::array() {
  if (++depth_ > kMaxDepth) return fail("nested too deeply"), QVariant();
  ++pos_;  // '['
  QVariantList list;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
  } else {
    for (;;) {
      QVariant v = value();
      if (!error_.isEmpty()) return {};
      list << v;
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (!expect(']')) return {};
      break;
    }
  }
  --depth_;
  // ["a","b"] becomes a QStringList and ["a",1] stays a QVariantList. An empty array passes the
  // test as well and comes back as an empty QStringList.
  bool allStrings = true;
  for (const QVariant& v : list) allStrings = allStrings && v.typeId() == QMetaType::QString;
  if (!allStrings) return list;
  QStringList strings;
  for (const QVariant& v : list) strings << v.toString();
  return strings;
}

// The spelling decides the type: 5 gives an int, 3000000000 a qlonglong, and 5.0 or 5e0 a double.
QVariant JsonReader::number() {
  const qsizetype start = pos_;
  bool fractional = false;
  if (text_[pos_] == '-') ++pos_;
  // Consumes a run of digits and reports whether there was at least one, so "-", "1." and "1e" are
  // rejected.
  auto digits = [this] {
    const qsizetype from = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > from;
  };
  if (!digits()) return fail("bad number"), QVariant();
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    fractional = true;
    if (!digits()) return fail("bad number"), QVariant();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    fractional = true;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digits()) return fail("bad number"), QVariant();
  }
  const QByteArray token = text_.mid(start, pos_ - start);
  if (!fractional) {
    bool ok = false;
    const qlonglong n = token.toLongLong(&ok);
    // An integer beyond the 64-bit signed range falls through to strtod() and becomes a double, as
    // 99999999999999999999 does.
    if (ok) {
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return int(n);
      return n;
    }
  }
  return std::strtod(token.constData(), nullptr);  // JSON numbers never depend on the locale's
                                                   // separators: strtod in the C locale
}

// Does not skip leading space; callers do that. The output is assigned only once the closing quote
// is found.
bool JsonReader::string(QString* out) {
  if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a string");
  ++pos_;
  QByteArray raw;
  QString result;
  // Plain bytes are collected and decoded together, since decoding them one by one would break
  // multi-byte UTF-8 sequences.
  auto flush = [&] {
    result += QString::fromUtf8(raw);
    raw.clear();
  };
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '"') {
      flush();
      *out = result;
      return true;
    }
    if (uchar(c) < 0x20) return fail("control character in a string");
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (pos_ >= text_.size()) break;
    const char e = text_[pos_++];
    switch (e) {
      case '"':
        raw += '"';
        break;
      case '\\':
        raw += '\\';
        break;
      case '/':
        raw += '/';
        break;
      case 'b':
        raw += '\b';
        break;
      case 'f':
        raw += '\f';
        break;
      case 'n':
        raw += '\n';
        break;
      case 'r':
        raw += '\r';
        break;
      case 't':
        raw += '\t';
        break;
      case 'u': {
        bool ok = false;
        const ushort unit = text_.mid(pos_, 4).toUShort(&ok, 16);
        if (!ok || text_.mid(pos_, 4).size() != 4) return fail("bad \\u escape");
        pos_ += 4;
        // The pending bytes must go in first to keep the characters in order.
        flush();
        result += QChar(unit);  // surrogate halves pair up in the QString
        break;
      }
      default:
        return fail("bad escape");
    }
  }
  return fail("unterminated string");
}

}  // namespace orvixel
