/*
 * Holds the fixed swatch table and answers two questions about a colour: which swatch it equals,
 * and whether black or white reads better on it.
 */
#include "Orvixel/editor/Rgba.h"

namespace orvixel {

const std::array<Swatch, 8>& palette() {
  static const std::array<Swatch, 8> swatches{{
      {"Red", {1.0, 0.231, 0.188, 1.0}},
      {"Orange", {1.0, 0.584, 0.0, 1.0}},
      {"Yellow", {1.0, 0.9, 0.0, 1.0}},
      {"Green", {0.204, 0.78, 0.349, 1.0}},
      {"Blue", {0.0, 0.478, 1.0, 1.0}},
      {"Purple", {0.686, 0.322, 0.871, 1.0}},
      {"Black", {0.0, 0.0, 0.0, 1.0}},
      {"White", {1.0, 1.0, 1.0, 1.0}},
  }};
  return swatches;
}

QString paletteName(const Rgba& color) {
  for (const Swatch& swatch : palette())
    if (swatch.color == color) return QString::fromLatin1(swatch.name);
  return QStringLiteral("Custom");
}

Rgba contrastColor(const Rgba& c) {
  // Orange gives about 0.64 and so gets black, while Green gives about 0.56 and gets white.
  const bool light = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 0.6;
  return light ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
}

}  // namespace orvixel
