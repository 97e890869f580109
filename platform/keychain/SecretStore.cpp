#include "platform/keychain/SecretStore.h"

#include "platform/keychain/SecretServiceStore.h"

#include <mutex>

namespace orvixel {
namespace {

std::mutex& storeMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<SecretStore>& current() {
  static std::unique_ptr<SecretStore> store = std::make_unique<SecretServiceStore>();
  return store;
}

}  // namespace

SecretStore& secretStore() {
  std::lock_guard lock(storeMutex());
  return *current();
}

std::unique_ptr<SecretStore> setSecretStore(std::unique_ptr<SecretStore> store) {
  std::lock_guard lock(storeMutex());
  if (!store) store = std::make_unique<SecretServiceStore>();
  std::swap(store, current());
  return store;
}

}  // namespace orvixel
