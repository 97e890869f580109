#include "platform/keychain/SecretStore.h"

#include "platform/core/ProcessWide.h"
#include "platform/keychain/SecretServiceStore.h"

namespace orvixel {
namespace {

ProcessWide<SecretStore>& current() {
  static ProcessWide<SecretStore> slot;
  return slot;
}

}  // namespace

SecretStore& secretStore() {
  return current().get([] { return std::make_unique<SecretServiceStore>(); });
}

std::unique_ptr<SecretStore> setSecretStore(std::unique_ptr<SecretStore> store) {
  return current().exchange(std::move(store));
}

}  // namespace orvixel
