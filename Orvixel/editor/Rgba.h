#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace orvixel {

// A colour as stored in documents: four sRGB components from 0 to 1. Equal when all four are.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  friend bool operator==(const Rgba&, const Rgba&) = default;
  QColor toColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
};

struct Swatch {
  const char* name;
  Rgba color;
};

// The eight colours the colour pickers offer, in their order.
const std::array<Swatch, 8>& palette();

// The swatch whose components equal the colour exactly, tried in order; "Custom" otherwise.
QString paletteName(const Rgba& color);

// Black on light colours, white on dark ones (by luma; alpha not considered).
Rgba contrastColor(const Rgba& color);

}  // namespace orvixel
