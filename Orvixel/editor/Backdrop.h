#pragma once

#include "Orvixel/editor/Rgba.h"

#include <QString>

#include <variant>

namespace orvixel {

namespace fill {
// An index into the gradient table, clamped when drawn.
struct Gradient {
  int index = 0;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};
struct Color {
  Rgba color;
  friend bool operator==(const Color&, const Color&) = default;
};
// An absolute path (a system picture) or a file name in the wallpapers folder.
struct Wallpaper {
  QString name;
  friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
};
// A blurred copy of the capture: 0 plain, 1 darkened, anything else lightened.
struct Blurred {
  int style = 0;
  friend bool operator==(const Blurred&, const Blurred&) = default;
};
}  // namespace fill

using BackdropFill = std::variant<fill::Gradient, fill::Color, fill::Wallpaper, fill::Blurred>;

const char* caseName(const BackdropFill& fill);

// The framing around a capture. Lengths are points, multiplied by the document's scale.
// The defaults are those of a new backdrop and of keys missing in stored ones.
struct Backdrop {
  BackdropFill fill = fill::Gradient{0};
  double padding = 64;
  double inset = 0;
  bool autoBalance = false;
  // Strength of the plate's shadow, 0 to 100.
  double shadow = 50;
  double cornerRadius = 12;
  // Cell of a 3 × 3 grid: column = alignment mod 3, row = alignment div 3.
  int alignment = 4;
  // Width ÷ height the canvas is widened to; 0: none.
  double ratio = 0;

  friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

}  // namespace orvixel
