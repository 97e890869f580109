#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace orvixel {

// The program's one running instance per session, as the shell uses it: claim it at start, hand
// a later start's URLs to the running one, and hear its requests. SingleInstance is the session
// bus's; tests use a double.
class AppInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    Primary,    // we own the instance; requests arrive as signals
    Secondary,  // another instance runs; forward() and exit
    Alone,      // no way to find other instances: run without forwarding
  };

  using QObject::QObject;

  // Claims the instance (taking it over from a running one when `replace`).
  virtual Role start(bool replace = false) = 0;
  virtual Role role() const = 0;
  // As Secondary: hands `urls` to the running instance, or asks it to come forward when empty.
  // Returns whether the running instance accepted.
  virtual bool forward(const QStringList& urls) = 0;

 signals:
  void activateRequested();
  void openRequested(const QStringList& urls);
  void actionRequested(const QString& name, const QVariantList& parameters);
  // We lost the instance to a newer one started with --replace.
  void replaced();
};

}  // namespace orvixel
