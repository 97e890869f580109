#pragma once

#include "Orvixel/overlay/SelectionResult.h"

#include <ostream>

namespace orvixel {

// Readable results in test failures.
inline void PrintTo(const SelectionResult& result, std::ostream* os) {
  *os << describe(result).toStdString();
}

}  // namespace orvixel
