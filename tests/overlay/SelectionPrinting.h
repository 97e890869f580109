#pragma once

#include "Orvixel/capture/SelectionResult.h"

#include <ostream>

namespace orvixel {

// Readable results in test failures.
inline void PrintTo(const SelectionResult& result, std::ostream* os) {
  *os << describe(result).toStdString();
}

}  // namespace orvixel
