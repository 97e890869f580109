#include "platform/keychain/MemorySecretStore.h"

namespace orvixel {
namespace {

QString keyOf(const QString& service, const QString& account) {
  return service + QChar(0) + account;
}

}  // namespace

SecretLookup MemorySecretStore::find(const QString& service, const QString& account) {
  std::lock_guard lock(mutex_);
  ++findCalls_;
  if (findCode_ != 0) return {std::nullopt, findCode_};
  const auto it = items_.constFind(keyOf(service, account));
  if (it == items_.cend()) return {};
  return {*it, 0};
}

int MemorySecretStore::store(const QString& service, const QString& account, const QString&,
                             const QByteArray& data) {
  std::lock_guard lock(mutex_);
  if (storeCode_ != 0) return storeCode_;
  items_.insert(keyOf(service, account), data);
  return 0;
}

int MemorySecretStore::removeAll(const QString& service, const QString& account) {
  std::lock_guard lock(mutex_);
  items_.remove(keyOf(service, account));
  return 0;
}

void MemorySecretStore::failFind(int code) {
  std::lock_guard lock(mutex_);
  findCode_ = code;
}

void MemorySecretStore::failStore(int code) {
  std::lock_guard lock(mutex_);
  storeCode_ = code;
}

void MemorySecretStore::put(const QString& service, const QString& account,
                            const QByteArray& data) {
  std::lock_guard lock(mutex_);
  items_.insert(keyOf(service, account), data);
}

std::optional<QByteArray> MemorySecretStore::peek(const QString& service,
                                                  const QString& account) const {
  std::lock_guard lock(mutex_);
  const auto it = items_.constFind(keyOf(service, account));
  if (it == items_.cend()) return std::nullopt;
  return *it;
}

int MemorySecretStore::itemCount() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

int MemorySecretStore::findCalls() const {
  std::lock_guard lock(mutex_);
  return findCalls_;
}

}  // namespace orvixel
