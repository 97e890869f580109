#pragma once

#include <algorithm>
#include <cmath>

namespace orvixel {

// The whole part of a number, truncated toward zero, where a value a rounding error short of a
// whole number counts as that number: 0.29 × 100 is 28.999… in floating point and gives 29.
inline long long wholePart(double x) {
  const double tolerance = 1e-9 * std::max(1.0, std::abs(x));
  return static_cast<long long>(std::trunc(x < 0 ? x - tolerance : x + tolerance));
}

}  // namespace orvixel
