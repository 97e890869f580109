#include "platform/defaults/Defaults.h"

#include "platform/defaults/MemoryDefaults.h"

#include <mutex>

namespace orvixel {
namespace {

std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<Defaults>& store() {
  static std::unique_ptr<Defaults> instance;
  return instance;
}

}  // namespace

Defaults& defaults() {
  std::lock_guard lock(storeMutex());
  if (!store()) store() = std::make_unique<MemoryDefaults>();
  return *store();
}

std::unique_ptr<Defaults> setDefaults(std::unique_ptr<Defaults> next) {
  std::lock_guard lock(storeMutex());
  std::swap(store(), next);
  return next;
}

}  // namespace orvixel
