#pragma once

#include "platform/defaults/Defaults.h"

#include <QReadWriteLock>

namespace orvixel {

// A store kept in memory only: the test double, and the base of the file store.
class MemoryDefaults : public Defaults {
  Q_OBJECT

 public:
  using Defaults::Defaults;

  QVariant value(const QString& key) const override;
  bool hasUserValue(const QString& key) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  void registerDefaults(const QVariantMap& values) override;

  QVariantMap userValues() const;

 protected:
  // Called after every change of the user's values, with the lock released.
  virtual void userValuesChanged() {}
  // Replaces all user values at once (e.g. after the backing file changed) and notifies each
  // key whose effective value changed.
  void replaceUserValues(const QVariantMap& values);

 private:
  mutable QReadWriteLock lock_;
  QVariantMap user_;
  QVariantMap registered_;
};

}  // namespace orvixel
