#pragma once

#include "Orvixel/core/Subsystems.h"
#include "OrvixelAPI/Schemas.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvixel {

// The signed-in account: its record from the service, and the sign-out that follows when the
// service refuses the stored token. Main thread.
class CloudAccount : public shell::Account {
 public:
  struct Hooks {
    Hooks() = default;
    std::function<QUrl()> apiURL;
    // The signed-in flag turned off and the notice shown; called once per deleted token.
    std::function<void()> signedOut;
  };

  explicit CloudAccount(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The account record; none without a token, on a refusal (which signs out), on any other
  // answer and when no answer came.
  QCoro::Task<std::optional<api::Components::Schemas::Me>> refresh();
  QCoro::Task<> refreshAccount() override;

  // After a 401: deletes the token when the refused request carried it, then reports the
  // sign-out. Nothing happens when no token is stored.
  void showSignedOutNotice();

 private:
  Hooks hooks_;
};

}  // namespace orvixel
