#pragma once

namespace orvixel {

// Visits a variant with one lambda per alternative. The deduction guide is needed by compilers
// without aggregate argument deduction (clang 14 builds the fuzz targets).
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace orvixel
