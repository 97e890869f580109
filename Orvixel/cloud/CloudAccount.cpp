/*
 * Fetches the account record with the stored token, and starts the sign-out when the service
 * refuses that token. Other failures just yield no record.
 */
#include "Orvixel/cloud/CloudAccount.h"

#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/TokenStore.h"

namespace orvixel {

QCoro::Task<std::optional<api::Components::Schemas::Me>> CloudAccount::refresh() {
  if (!api::TokenStore::read()) co_return std::nullopt;
  try {
    const auto answer = co_await api::makeClient(hooks_.apiURL()).getMe();
    using Out = std::decay_t<decltype(answer)>;
    if (const auto* ok = answer.getIf<Out::Ok>()) co_return ok->body.json();
    if (answer.is<Out::Unauthorized>()) showSignedOutNotice();
  } catch (const std::exception&) {
    // Offline or an unreadable answer: the account stays as it was.
  }
  co_return std::nullopt;
}

QCoro::Task<> CloudAccount::refreshAccount() {
  // The record is dropped; what remains is the sign-out that refresh() starts on a refusal.
  co_await refresh();
}

void CloudAccount::showSignedOutNotice() {
  if (!api::TokenStore::read()) return;
  if (api::TokenStore::clearIfRejected() && hooks_.signedOut) hooks_.signedOut();
}

}  // namespace orvixel
