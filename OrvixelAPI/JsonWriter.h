#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace orvixel::api {

// Writes JSON with the byte rules the cloud API's requests follow: object members sorted by the
// UTF-8 bytes of their keys, "/" escaped as "\/", integers kept exact, non-ASCII text as raw
// UTF-8. Pretty output indents by two spaces with one member or element per line; empty objects
// and arrays stay "{}" and "[]".
enum class JsonStyle { Compact, Pretty };

// With escapeSlashes off, "/" is written as it stands.
QByteArray writeJson(const QJsonValue& value, JsonStyle style = JsonStyle::Pretty,
                     bool escapeSlashes = true);

}  // namespace orvixel::api
