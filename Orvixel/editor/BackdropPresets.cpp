/*
 * Turns a map of named backdrops into one JSON object and back, and keeps the bytes in the user
 * defaults. Decoding forgives and encoding does not: a broken entry is dropped on its own when
 * read, while one backdrop that cannot be encoded fails the whole map.
 */
#include "Orvixel/editor/BackdropPresets.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/EditorJson.h"
#include "Orvixel/editor/EditorLog.h"
#include "platform/defaults/Defaults.h"

namespace orvixel {

BackdropPresets decodeBackdropPresets(const QByteArray& json) {
  BackdropPresets presets;
  QJsonObject object;
  try {
    object = parseJsonObject(json);
  } catch (const JsonDecodeError& error) {
    editorLog().error(QStringLiteral("backdrop presets unreadable: %1").arg(error.description()));
    return presets;
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    try {
      presets.emplace(it.key(), decodeBackdrop(it.value()));
    } catch (const JsonDecodeError& error) {
      editorLog().error(
          QStringLiteral("backdrop preset \"%1\" skipped: %2").arg(it.key(), error.description()));
    }
  }
  return presets;
}

QByteArray encodeBackdropPresets(const BackdropPresets& presets) {
  QJsonObject object;
  for (const auto& [name, backdrop] : presets) object.insert(name, encodeBackdrop(backdrop));
  return compactJson(object);
}

BackdropPresets loadBackdropPresets() {
  const QVariant stored = defaults().value(QLatin1String(key::backdropPresets));
  // A missing value arrives as an invalid variant and is caught here too, so only real byte arrays
  // reach the decoder.
  if (stored.typeId() != QMetaType::QByteArray) return {};
  return decodeBackdropPresets(stored.toByteArray());
}

void saveBackdropPresets(const BackdropPresets& presets) {
  try {
    // The encoder runs before setValue is entered, so when it throws the old value is still whole
    // until the handler removes it.
    defaults().setValue(QLatin1String(key::backdropPresets), encodeBackdropPresets(presets));
  } catch (const JsonEncodeError&) {
    defaults().remove(QLatin1String(key::backdropPresets));
  }
}

}  // namespace orvixel
