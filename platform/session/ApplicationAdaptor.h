#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvixel {

class SingleInstance;

// org.freedesktop.Application on our object: the desktop's way to activate us, hand us URLs and
// run named actions. Each call is answered at once and handed to the application afterwards, so a
// slow handler never keeps the caller waiting. Only programs of our own user are served: a call
// from another user's connection (possible on a bus set up to allow it) is refused.
class ApplicationAdaptor : public QDBusAbstractAdaptor, protected QDBusContext {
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
  bool callerIsOurUser();

  SingleInstance* owner_;
};

}  // namespace orvixel
