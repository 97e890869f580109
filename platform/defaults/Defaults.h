#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace orvixel {

// The user-defaults store: the user's own values over a registration domain kept in memory.
// Values keep their types (bool, qint64/int, double, QString, QByteArray, QStringList,
// QVariantList, QVariantMap). Reads are safe from any thread; `changed` is emitted on the thread
// that owns the store (the main thread) whenever a key's effective value changes, whether by a
// set, a removal, a new registration or an edit of the backing file.
class Defaults : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~Defaults() override = default;

  // The user's value, else the registered one, else an invalid QVariant.
  virtual QVariant value(const QString& key) const = 0;
  // Whether the user has a value of their own for the key.
  virtual bool hasUserValue(const QString& key) const = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  virtual void remove(const QString& key) = 0;
  // Adds to the registration domain; existing registrations of other keys stay.
  virtual void registerDefaults(const QVariantMap& values) = 0;

  bool boolValue(const QString& key) const { return value(key).toBool(); }
  int intValue(const QString& key) const { return value(key).toInt(); }
  double doubleValue(const QString& key) const { return value(key).toDouble(); }
  QString stringValue(const QString& key) const { return value(key).toString(); }

 signals:
  void changed(const QString& key);
};

// The process-wide store. Until one is installed, a memory store is created on first use.
Defaults& defaults();
// Installs the process-wide store (the application installs the file store; tests a memory
// store) and returns the previous one.
std::unique_ptr<Defaults> setDefaults(std::unique_ptr<Defaults> store);

}  // namespace orvixel
