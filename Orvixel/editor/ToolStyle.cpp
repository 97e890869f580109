/*
 * Keeps one encoded style per tool in the defaults and falls back to the tool's default style on
 * reading.
 */
#include "Orvixel/editor/ToolStyle.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/EditorJson.h"
#include "platform/defaults/Defaults.h"

namespace orvixel {
namespace {

QString styleKey(Tool tool) {
  return QLatin1String(key::editorStylePrefix) + caseName(tool);
}

}  // namespace

Style loadToolStyle(Tool tool) {
  const QVariant stored = defaults().value(styleKey(tool));
  // A value of another type counts as nothing stored.
  if (stored.typeId() == QMetaType::QByteArray) {
    try {
      return styleFromJson(stored.toByteArray());
    } catch (const JsonDecodeError&) {
    }
  }
  return defaultStyle(tool);
}

void saveToolStyle(const Style& style, Tool tool) {
  try {
    defaults().setValue(styleKey(tool), styleToJson(style));
  } catch (const JsonEncodeError&) {
    // With the old entry gone, the next load returns the default instead of an outdated style.
    defaults().remove(styleKey(tool));
  }
}

}  // namespace orvixel
