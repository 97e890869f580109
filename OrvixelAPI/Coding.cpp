#include "OrvixelAPI/Coding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <cmath>

namespace orvixel::api {

DecodingError::DecodingError(QString path, QString reason)
    : orvixel::Error(
          path.isEmpty()
              ? QStringLiteral("The answer could not be read: %1.").arg(reason)
              : QStringLiteral("The answer could not be read: %1 at %2.").arg(reason, path)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

QString DecodePath::text() const {
  QString out;
  for (const QString& part : parts_) {
    if (!out.isEmpty() && !part.startsWith(u'[')) out += u'.';
    out += part;
  }
  return out;
}

void DecodePath::fail(const QString& reason) const {
  throw DecodingError(text(), reason);
}

QString decodeValue(Tag<QString>, const QJsonValue& value, DecodePath& path) {
  if (!value.isString()) path.fail(QStringLiteral("expected text"));
  return value.toString();
}

std::int64_t decodeValue(Tag<std::int64_t>, const QJsonValue& value, DecodePath& path) {
  if (!value.isDouble()) path.fail(QStringLiteral("expected an integer"));
  // Whole numbers that fit are held exactly as 64-bit integers by the parser; anything held
  // as a double is fractional or out of range, except whole values written with an exponent.
  const QVariant variant = value.toVariant();
  if (variant.typeId() == QMetaType::LongLong) return variant.toLongLong();
  const double d = value.toDouble();
  if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
      d < 9223372036854775808.0)
    return static_cast<std::int64_t>(d);
  path.fail(QStringLiteral("expected a whole number within 64 bits"));
}

bool decodeValue(Tag<bool>, const QJsonValue& value, DecodePath& path) {
  if (!value.isBool()) path.fail(QStringLiteral("expected true or false"));
  return value.toBool();
}

QJsonValue parseJsonBody(const QByteArray& body) {
  // QJsonDocument takes only objects and arrays at the top; wrapping admits any value without
  // changing what the body means.
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !document.isArray() ||
      document.array().size() != 1 || body.trimmed().isEmpty())
    throw DecodingError({}, QStringLiteral("the body is not valid JSON"));
  return document.array().at(0);
}

}  // namespace orvixel::api
