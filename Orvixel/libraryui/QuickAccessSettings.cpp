/*
 * Turns stored options into the values the cards use, without caching them.
 */
#include "Orvixel/libraryui/QuickAccessSettings.h"

#include "platform/defaults/Defaults.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvixel::quickaccess {

bool panelOnMainScreen() {
  return defaults().stringValue(key::overlayDisplay) == "main";
}

int autoCloseSeconds() {
  return defaults().intValue(key::overlayAutoCloseSeconds);
}

bool autoCloseSaves() {
  return defaults().stringValue(key::autoCloseAction) == "save";
}

bool closeAfterDrag() {
  return boolSetting(key::closeAfterDrag);
}

bool boolSetting(const char* key) {
  return defaults().boolValue(QString::fromLatin1(key));
}

int sizeStep() {
  const QVariant value = defaults().value(key::overlaySize);
  // Unset means step 2, the unscaled card; a stored value that is no number converts to 0, the
  // smallest.
  return value.isValid() ? value.toInt() : 2;
}

QSize cardSize(int step) {
  static constexpr std::array<double, 5> kScales{0.7, 0.85, 1.0, 1.2, 1.4};
  // Step 1 gives 187 × 119; step 9 is clamped to 4 and gives 308 × 196.
  const double scale = kScales[std::clamp(step, 0, 4)];
  return {int(std::lround(220 * scale)), int(std::lround(140 * scale))};
}

bool isLeftCorner(OverlayCorner corner) {
  return corner == OverlayCorner::bottomLeft || corner == OverlayCorner::topLeft;
}

}  // namespace orvixel::quickaccess
