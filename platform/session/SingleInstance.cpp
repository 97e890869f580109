/*
 * Makes one instance per session own a bus name and lets later starts pass their requests to it.
 * start() settles the role; a Secondary then calls forward(), whose bus call reaches the Primary's
 * ApplicationAdaptor, and the adaptor turns it into a signal of SingleInstance.
 * LaunchArguments::parse supplies the URLs and the replace flag from the command line.
 */
#include "platform/session/SingleInstance.h"

#include "platform/log/Loggers.h"
#include "platform/session/ApplicationAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace orvixel {

ApplicationAdaptor::ApplicationAdaptor(SingleInstance* owner)
    : QDBusAbstractAdaptor(owner), owner_(owner) {}

bool ApplicationAdaptor::callerIsOurUser() {
  // A direct call from within the process has no bus message to examine, so it is let through
  // before connection() and message() are used.
  if (!calledFromDBus()) return true;
  const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
  // The bus itself is asked for the sender's user id. A failed lookup is treated like a foreign
  // user and refused.
  if (uid.isValid() && uid.value() == ::getuid()) return true;
  platformLog().error(
      QString("refused a request from %1, which runs as another user").arg(message().service()));
  sendErrorReply(QDBusError::AccessDenied, "Only the same user may control Orvixel.");
  return false;
}

void ApplicationAdaptor::Activate(const QVariantMap&) {
  if (!callerIsOurUser()) return;
  // Queued, so the bus call can be answered before the receivers of the signal run. The forwarding
  // process blocks on that answer, and slow work here would hold it up. The other two requests do
  // the same, with their arguments copied into the lambda.
  QMetaObject::invokeMethod(
      owner_, [o = owner_] { emit o->activateRequested(); }, Qt::QueuedConnection);
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
  if (!callerIsOurUser()) return;
  QMetaObject::invokeMethod(
      owner_, [o = owner_, uris] { emit o->openRequested(uris); }, Qt::QueuedConnection);
}

void ApplicationAdaptor::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                        const QVariantMap&) {
  if (!callerIsOurUser()) return;
  QMetaObject::invokeMethod(
      owner_,
      [o = owner_, actionName, parameter] { emit o->actionRequested(actionName, parameter); },
      Qt::QueuedConnection);
}

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QDBusConnection::sessionBus(), serviceName, parent) {}

SingleInstance::SingleInstance(const QDBusConnection& bus, QString name, QObject* parent)
    : AppInstance(parent), bus_(bus), name_(std::move(name)) {
  // Owned by this object as its child. ExportAdaptors in start() publishes the adaptors it finds
  // on the object, so this one must exist by then.
  new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
  // Only a Primary gives the name back. After a takeover the role is Secondary, and the name
  // belongs to the newer instance.
  if (role_ == Role::Primary && bus_.isConnected()) bus_.unregisterService(name_);
  if (exported_) bus_.unregisterObject(objectPath);
}

SingleInstance::Role SingleInstance::start(bool replace) {
  if (!bus_.isConnected()) {
    platformLog().notice(
        QString("no session bus (%1): running alone, later starts will not be forwarded")
            .arg(bus_.lastError().message()));
    return role_ = Role::Alone;
  }
  // Export before claiming the name, so calls that arrive the moment we own it find the object.
  if (!exported_)
    exported_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
  if (!exported_)
    platformLog().error(QString("cannot export %1 on the session bus").arg(objectPath));
  bus_.connect("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameLost",
               this, SLOT(onNameLost(QString)));

  // Without replace, a name that is already owned is refused at once instead of queueing for it.
  // With replace, the bus hands it over only if the present owner allowed replacement, as the
  // registration below does.
  const auto queue = replace ? QDBusConnectionInterface::ReplaceExistingService
                             : QDBusConnectionInterface::DontQueueService;
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus_.interface()->registerService(name_, queue, QDBusConnectionInterface::AllowReplacement);
  if (!reply.isValid()) {
    platformLog().error(QString("cannot claim %1 on the session bus (%2): running alone")
                            .arg(name_, reply.error().message()));
    return role_ = Role::Alone;
  }
  if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return role_ = Role::Primary;
  // Any valid reply other than ServiceRegistered means that another instance has kept the name.
  return role_ = Role::Secondary;
}

bool SingleInstance::forward(const QStringList& urls) {
  QDBusMessage call = QDBusMessage::createMethodCall(name_, objectPath, interfaceName,
                                                     urls.isEmpty() ? "Activate" : "Open");
  if (urls.isEmpty())
    call << QVariantMap();
  else
    call << urls << QVariantMap();
  // Blocks the caller for up to 10 seconds (10000 ms) waiting for the running instance.
  const QDBusMessage answer = bus_.call(call, QDBus::Block, 10000);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    platformLog().error(
        QString("the running instance did not take the request: %1").arg(answer.errorMessage()));
    return false;
  }
  return true;
}

void SingleInstance::onNameLost(const QString& name) {
  // NameLost can concern other names of this connection, and only a Primary has something to lose.
  if (name != name_ || role_ != Role::Primary) return;
  // The role changes before the signal, so receivers of replaced() already see Secondary and the
  // destructor leaves the name alone.
  role_ = Role::Secondary;
  platformLog().notice(QString("%1 was taken over by a newer instance").arg(name_));
  emit replaced();
}

LaunchArguments LaunchArguments::parse(const QStringList& arguments) {
  LaunchArguments result;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // Only the first -- ends the options; everything after it is taken as a URL or path. For
    // "--replace -- --x", replace is set and --x becomes a file URL.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--replace") {
      result.replace = true;
    } else if (!optionsEnded && arg.startsWith("--")) {
      continue;  // options of Qt or of later versions
    } else if (QUrl(arg).scheme().isEmpty()) {
      // A path typed on the command line: the running instance may have another working folder.
      result.urls << QUrl::fromLocalFile(QFileInfo(arg).absoluteFilePath()).toString();
    } else {
      result.urls << arg;  // kept exactly as given: URL commands are read from the raw text
    }
  }
  return result;
}

}  // namespace orvixel
