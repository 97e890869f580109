/*
 * Looks a key up in the user's map first and then in the registered one, both guarded by one
 * read-write lock. Mutators change the maps under the lock, release it, and then call the hook and
 * emit `changed`, so overrides and slots may call back into the store.
 */
#include "platform/defaults/MemoryDefaults.h"

#include <QSet>

namespace orvixel {

QVariant MemoryDefaults::value(const QString& key) const {
  QReadLocker lock(&lock_);
  auto it = user_.constFind(key);
  if (it != user_.constEnd()) return *it;
  return registered_.value(key);
}

bool MemoryDefaults::hasUserValue(const QString& key) const {
  QReadLocker lock(&lock_);
  return user_.contains(key);
}

void MemoryDefaults::setValue(const QString& key, const QVariant& newValue) {
  if (!newValue.isValid()) {
    remove(key);
    return;
  }
  // Read before the write lock is taken, because value() locks too and the lock is not recursive.
  QVariant before = value(key);
  {
    QWriteLocker lock(&lock_);
    user_.insert(key, newValue);
  }
  userValuesChanged();
  // Variants of different numeric types can compare equal, so replacing int 1 with double 1.0 is
  // noticed by its type.
  if (before != newValue || before.metaType() != newValue.metaType()) emit changed(key);
}

void MemoryDefaults::remove(const QString& key) {
  QVariant before = value(key);
  {
    QWriteLocker lock(&lock_);
    // Removing an absent key neither calls the hook nor signals.
    if (user_.remove(key) == 0) return;
  }
  userValuesChanged();
  // A user value equal to the registered one can go without a visible change.
  if (before != value(key)) emit changed(key);
}

void MemoryDefaults::registerDefaults(const QVariantMap& values) {
  QStringList changedKeys;
  {
    QWriteLocker lock(&lock_);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
      // A user value hides the registration, so its change is not announced.
      if (!user_.contains(it.key()) && registered_.value(it.key()) != it.value())
        changedKeys << it.key();
      registered_.insert(it.key(), it.value());
    }
  }
  for (const auto& key : changedKeys) emit changed(key);
}

QVariantMap MemoryDefaults::userValues() const {
  QReadLocker lock(&lock_);
  return user_;
}

void MemoryDefaults::replaceUserValues(const QVariantMap& values) {
  QStringList changedKeys;
  {
    QWriteLocker lock(&lock_);
    QSet<QString> keys;
    for (auto it = user_.constBegin(); it != user_.constEnd(); ++it) keys.insert(it.key());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) keys.insert(it.key());
    for (const auto& key : keys) {
      QVariant before = user_.contains(key) ? user_.value(key) : registered_.value(key);
      QVariant after = values.contains(key) ? values.value(key) : registered_.value(key);
      if (before != after) changedKeys << key;
    }
    user_ = values;
  }
  for (const auto& key : changedKeys) emit changed(key);
}

}  // namespace orvixel
