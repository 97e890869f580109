#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace orvixel::api {

// The signed-in user's bearer token: one secret-store item (service "app.orvixel.token",
// account "default") holding the token's UTF-8 bytes. The application is signed in exactly
// while the item exists. The calls are synchronous and may run on any thread.
class TokenStore {
 public:
  static constexpr const char* service = "app.orvixel.token";
  static constexpr const char* account = "default";

  // A save that the store refused; `status` is the store's code.
  class KeychainError : public orvixel::Error {
   public:
    explicit KeychainError(std::int32_t status);
    std::int32_t status;
  };

  // The stored token, or none: no item, a store that cannot be reached or is locked, or data
  // that is not UTF-8. An item with empty data reads as the empty token. Never fails.
  static std::optional<QString> read();
  // Stores the token, replacing the item in place: a refused save keeps the previous token.
  // Throws KeychainError.
  static void save(const QString& token);
  // Deletes the item; reports nothing.
  static void clear();

  // Signed-out handling after a 401: deletes the stored token only when it is the token a
  // request rejected with 401 carried (as the bearer-token step noted), so a token that a
  // request never carried (an unreadable store at the time, or a newer sign-in) survives.
  // Returns whether it deleted.
  static bool clearIfRejected();
};

}  // namespace orvixel::api
