/*
 * Keeps one function-local slot that both functions share, so defaults() hands out whatever
 * setDefaults() last swapped in, with a memory store as the fallback.
 */
#include "platform/defaults/Defaults.h"

#include "platform/core/ProcessWide.h"
#include "platform/defaults/MemoryDefaults.h"

namespace orvixel {
namespace {

ProcessWide<Defaults>& store() {
  static ProcessWide<Defaults> slot;
  return slot;
}

}  // namespace

Defaults& defaults() {
  return store().get([] { return std::make_unique<MemoryDefaults>(); });
}

std::unique_ptr<Defaults> setDefaults(std::unique_ptr<Defaults> next) {
  return store().exchange(std::move(next));
}

}  // namespace orvixel
