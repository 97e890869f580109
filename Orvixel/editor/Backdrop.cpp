/*
 * Names a fill by its variant index, so both orders must match.
 */
#include "Orvixel/editor/Backdrop.h"

namespace orvixel {

const char* caseName(const BackdropFill& fill) {
  static constexpr const char* names[] = {"gradient", "color", "wallpaper", "blurred"};
  return names[fill.index()];
}

}  // namespace orvixel
