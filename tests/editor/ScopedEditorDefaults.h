#pragma once

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/MemoryDefaults.h"

#include <memory>

namespace orvixel::test {

// A memory defaults store with the program's registered values, for the test's lifetime.
class ScopedEditorDefaults {
 public:
  ScopedEditorDefaults() {
    auto store = std::make_unique<MemoryDefaults>();
    QVariantMap registered;
    for (const auto& [key, value] : registeredDefaults()) registered.insert(key, value);
    store->registerDefaults(registered);
    store_ = store.get();
    previous_ = setDefaults(std::move(store));
  }
  ~ScopedEditorDefaults() { setDefaults(std::move(previous_)); }
  Defaults* operator->() { return store_; }

 private:
  Defaults* store_;
  std::unique_ptr<Defaults> previous_;
};

}  // namespace orvixel::test
