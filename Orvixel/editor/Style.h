#pragma once

#include "Orvixel/editor/Rgba.h"

#include <optional>

namespace orvixel {

// Listed in this order wherever all cases are offered.
enum class TextBackground { none, solid, label };
enum class BlurMode { secure, smooth };

// How an annotation is drawn; every kind reads the fields it needs. Lengths are points.
struct Style {
  Rgba color{1.0, 0.231, 0.188, 1.0};
  double strokeWidth = 4.0;
  bool filled = false;
  double cornerRadius = 4.0;
  double fontSize = 18.0;
  TextBackground textBackground = TextBackground::none;
  BlurMode blurMode = BlurMode::secure;
  // Absent: the text colour follows from `color` and the background.
  std::optional<Rgba> textColor;

  friend bool operator==(const Style&, const Style&) = default;
};

const char* caseName(TextBackground value);
const char* caseName(BlurMode value);

}  // namespace orvixel
