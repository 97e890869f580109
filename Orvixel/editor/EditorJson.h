#pragma once

#include "Orvixel/editor/Backdrop.h"
#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/Style.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace orvixel {

// Stored JSON that does not decode: a missing required key, a wrong type, an enumeration without
// exactly one case key, an unknown case name or a bad identifier. Decoding is all or nothing.
class JsonDecodeError : public Error {
 public:
  using Error::Error;
};

// A value that JSON cannot hold (a NaN or an infinity) was asked to be written.
class JsonEncodeError : public Error {
 public:
  using Error::Error;
};

// The stored forms: records as objects keyed by field name, points and sizes as [a, b],
// rectangles as [[x, y], [w, h]], enumerations with payloads as one-key objects ("_0" for an
// unlabelled payload), optional fields left out when absent. Readers ignore unknown keys; the
// style and backdrop readers take defaults for missing keys.
QJsonObject encodeDocument(const EditorDocument& document);
EditorDocument decodeDocument(const QJsonObject& object);
QByteArray documentToJson(const EditorDocument& document);
EditorDocument documentFromJson(const QByteArray& json);

QJsonObject encodeAnnotation(const Annotation& annotation);

QJsonObject encodeStyle(const Style& style);
Style decodeStyle(const QJsonValue& value);
QByteArray styleToJson(const Style& style);
Style styleFromJson(const QByteArray& json);

QJsonObject encodeBackdrop(const Backdrop& backdrop);
Backdrop decodeBackdrop(const QJsonValue& value);

// Compact JSON text of an object (the writer every stored form goes through).
QByteArray compactJson(const QJsonObject& object);
// The object a text holds; throws JsonDecodeError for invalid JSON or another top-level value.
QJsonObject parseJsonObject(const QByteArray& json);

}  // namespace orvixel
