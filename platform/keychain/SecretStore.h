#pragma once

// The per-user secret store: items addressed by a service and an account name, holding bytes.
// The desktop build keeps them in the Secret Service (libsecret, synchronous calls, the default
// collection); there is no plain-file fallback. Without a Secret Service every lookup finds
// nothing and every write fails with a code. Calls may block while the service answers.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace orvixel {

struct SecretLookup {
  std::optional<QByteArray> data;  // none: no item, or the lookup failed
  int code = 0;                    // the backend's code of a failed lookup, else 0
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretLookup find(const QString& service, const QString& account) = 0;
  // Stores the bytes, replacing in place the item of the same service and account, so a failed
  // store leaves the previous item as it was. Returns 0 or the backend's (non-zero) code.
  virtual int store(const QString& service, const QString& account, const QString& label,
                    const QByteArray& data) = 0;
  // Removes every item of the service and account; returns 0 or the backend's code.
  virtual int removeAll(const QString& service, const QString& account) = 0;
};

// The process-wide store: the Secret Service unless a test installed another.
SecretStore& secretStore();
// Installs a store (tests install MemorySecretStore) and returns the previous one; an empty
// pointer restores the Secret Service.
std::unique_ptr<SecretStore> setSecretStore(std::unique_ptr<SecretStore> store);

}  // namespace orvixel
