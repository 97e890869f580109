#pragma once

#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "platform/keychain/MemorySecretStore.h"

#include <gtest/gtest.h>

namespace orvixel::api::test {

// Puts an in-memory secret store in place for the test and restores the real one after.
class MemoryKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<MemorySecretStore>();
    keychain = store.get();
    previous_ = setSecretStore(std::move(store));
    BearerAuthMiddleware::forgetRejected();
  }
  void TearDown() override { setSecretStore(std::move(previous_)); }

  MemorySecretStore* keychain = nullptr;

 private:
  std::unique_ptr<SecretStore> previous_;
};

}  // namespace orvixel::api::test
