#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvixel {

class SingleInstance;

// org.freedesktop.Application on our object: the desktop's way to activate us, hand us URLs and
// run named actions. Each call is answered at once and handed to the application afterwards, so a
// slow handler never keeps the caller waiting.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(SingleInstance* owner);

 public slots:
  void Activate(const QVariantMap& platformData);
  void Open(const QStringList& uris, const QVariantMap& platformData);
  void ActivateAction(const QString& actionName, const QVariantList& parameter,
                      const QVariantMap& platformData);

 private:
  SingleInstance* owner_;
};

}  // namespace orvixel
