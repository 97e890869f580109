#pragma once

#include "platform/session/AppInstance.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvixel {

// One running instance per session, through the session bus: the first instance owns the name
// `app.orvixel.Orvixel` and exports `org.freedesktop.Application` at `/app/orvixel/Orvixel`;
// a later start forwards its URLs (Open) or, without URLs, an Activate to it and exits.
// `--replace` makes the new instance take the name over: the running one asked for the name with
// replacement allowed and emits `replaced` when it loses it, so the application can quit.
// Without a session bus the program runs alone (role Alone) and logs it.
class SingleInstance : public AppInstance {
  Q_OBJECT

 public:
  // Primary: we own the name; Secondary: another instance owns it; Alone: no session bus (or the
  // name could not be had).

  static constexpr const char* serviceName = "app.orvixel.Orvixel";
  static constexpr const char* objectPath = "/app/orvixel/Orvixel";
  static constexpr const char* interfaceName = "org.freedesktop.Application";

  explicit SingleInstance(QObject* parent = nullptr);
  // For tests: another connection and name.
  SingleInstance(const QDBusConnection& bus, QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Claims the name (taking it over from a running instance when `replace`).
  Role start(bool replace = false) override;
  Role role() const override { return role_; }

  // As Secondary: hands `urls` to the running instance (Open), or Activate when empty. Returns
  // whether the running instance accepted the call.
  bool forward(const QStringList& urls) override;

 private slots:
  void onNameLost(const QString& name);

 private:
  friend class ApplicationAdaptor;

  QDBusConnection bus_;
  QString name_;
  Role role_ = Role::Alone;
  bool exported_ = false;
};

// The program's command line: `orvixel [--replace] [URL…]`.
struct LaunchArguments {
  bool replace = false;
  QStringList urls;

  static LaunchArguments parse(const QStringList& arguments);  // arguments()[0] is the program
};

}  // namespace orvixel
