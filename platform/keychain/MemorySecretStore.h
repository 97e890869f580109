#pragma once

#include "platform/keychain/SecretStore.h"

#include <QHash>

#include <mutex>
#include <optional>

namespace orvixel {

// An in-memory secret store for tests, with injectable failures.
class MemorySecretStore : public SecretStore {
 public:
  SecretLookup find(const QString& service, const QString& account) override;
  int store(const QString& service, const QString& account, const QString& label,
            const QByteArray& data) override;
  int removeAll(const QString& service, const QString& account) override;

  // Failures to inject: a non-zero code makes that call fail with it.
  void failFind(int code);
  void failStore(int code);
  // Puts raw bytes in place (for data no store call would write, such as invalid UTF-8).
  void put(const QString& service, const QString& account, const QByteArray& data);
  std::optional<QByteArray> peek(const QString& service, const QString& account) const;
  int itemCount() const;
  int findCalls() const;

 private:
  mutable std::mutex mutex_;
  QHash<QString, QByteArray> items_;
  int findCode_ = 0;
  int storeCode_ = 0;
  int findCalls_ = 0;
};

}  // namespace orvixel
