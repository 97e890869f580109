#pragma once

#include "platform/keychain/SecretStore.h"

namespace orvixel {

// Secret Service items with two string attributes, "service" and "account", stored as
// text/plain values in the default collection. Codes are the GError codes (never 0 on failure).
class SecretServiceStore : public SecretStore {
 public:
  SecretLookup find(const QString& service, const QString& account) override;
  int store(const QString& service, const QString& account, const QString& label,
            const QByteArray& data) override;
  int removeAll(const QString& service, const QString& account) override;
};

}  // namespace orvixel
