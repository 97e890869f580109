/*
 * Serializes a QJsonValue tree by recursion into one byte buffer. write picks the form by value
 * type, and writeObject and writeArray call it again for their children with the depth raised by
 * one. Keys and string values share appendEscaped, so the slash option applies to both. The
 * options pass through unchanged, and only newline and the colon after a key depend on the style.
 */
#include "OrvixelAPI/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvixel::api {
namespace {

void appendEscaped(QByteArray& out, const QString& text, bool escapeSlashes) {
  static const char hex[] = "0123456789abcdef";
  out.append('"');
  for (char c : text.toUtf8()) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the control test below;
    // the unsigned copy keeps UTF-8 sequences raw.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '/':
        out.append(escapeSlashes ? "\\/" : "/");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (byte < 0x20) {
          out.append("\\u00");
          out.append(hex[byte >> 4]);
          out.append(hex[byte & 0xf]);
        } else {
          out.append(c);
        }
    }
  }
  out.append('"');
}

void appendNumber(QByteArray& out, const QJsonValue& value) {
  const QVariant variant = value.toVariant();
  // Integers take this path because a double is exact only up to 2^53: 9007199254740993 would come
  // out ending in 992.
  if (variant.typeId() == QMetaType::LongLong) {
    out.append(QByteArray::number(variant.toLongLong()));
    return;
  }
  const double d = value.toDouble();
  if (!std::isfinite(d)) {
    out.append("null");  // JSON has no spelling for these; no record of the API holds one
    return;
  }
  // Seventeen significant digits are enough to read back the same double, at the price of long
  // forms such as 0.10000000000000001 for 0.1.
  out.append(QByteArray::number(d, 'g', 17));
}

struct Options {
  JsonStyle style;
  bool escapeSlashes;
};

// Does nothing in compact style, so callers need no test of their own. Depth 2 gives a line break
// and four spaces.
void newline(QByteArray& out, const Options& o, int depth) {
  if (o.style == JsonStyle::Compact) return;
  out.append('\n');
  out.append(QByteArray(depth * 2, ' '));
}

void write(QByteArray& out, const QJsonValue& value, const Options& o, int depth);

void writeObject(QByteArray& out, const QJsonObject& object, const Options& o, int depth) {
  // Returning early keeps an empty object on one line in pretty style.
  if (object.isEmpty()) {
    out.append("{}");
    return;
  }
  // QString order compares UTF-16 units, which differs from UTF-8 byte order beyond U+FFFF:
  // U+1F600 starts with unit D83D, before U+FF5E, but with byte F0, after EF. Sorting pairs led by
  // the UTF-8 bytes settles the order.
  std::vector<std::pair<QByteArray, QString>> keys;
  keys.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.emplace_back(it.key().toUtf8(), it.key());
  std::sort(keys.begin(), keys.end());
  out.append('{');
  bool first = true;
  for (const auto& [bytes, key] : keys) {
    if (!first) out.append(',');
    first = false;
    newline(out, o, depth + 1);
    appendEscaped(out, key, o.escapeSlashes);
    out.append(o.style == JsonStyle::Pretty ? ": " : ":");
    write(out, object.value(key), o, depth + 1);
  }
  newline(out, o, depth);
  out.append('}');
}

void writeArray(QByteArray& out, const QJsonArray& array, const Options& o, int depth) {
  if (array.isEmpty()) {
    out.append("[]");
    return;
  }
  out.append('[');
  for (qsizetype i = 0; i < array.size(); ++i) {
    if (i > 0) out.append(',');
    newline(out, o, depth + 1);
    write(out, array.at(i), o, depth + 1);
  }
  newline(out, o, depth);
  out.append(']');
}

void write(QByteArray& out, const QJsonValue& value, const Options& o, int depth) {
  switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      out.append("null");
      break;
    case QJsonValue::Bool:
      out.append(value.toBool() ? "true" : "false");
      break;
    case QJsonValue::Double:
      appendNumber(out, value);
      break;
    case QJsonValue::String:
      appendEscaped(out, value.toString(), o.escapeSlashes);
      break;
    case QJsonValue::Array:
      writeArray(out, value.toArray(), o, depth);
      break;
    case QJsonValue::Object:
      writeObject(out, value.toObject(), o, depth);
      break;
  }
}

}  // namespace

QByteArray writeJson(const QJsonValue& value, JsonStyle style, bool escapeSlashes) {
  QByteArray out;
  write(out, value, Options{style, escapeSlashes}, 0);
  return out;
}

}  // namespace orvixel::api
