/*
 * Posts notices to the session bus's notification service and turns a click on one back into its
 * link. post() sends the notice without waiting, and the reply brings the id the service gave it.
 * That id is kept in two maps: by key, so a later notice can replace this one, and with the link,
 * so actionInvoked() can look it up. The click subscription is made in available(), so clicks
 * arrive only after a call to it has found the service.
 */
#include "platform/notify/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace orvixel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The default is built on first use, even when that first use is a replacement, which then gets
// the default back as the previous instance. desktopNotifications() dereferences the pointer
// unchecked, so null must not be installed while callers remain.
std::unique_ptr<DesktopNotifications>& current() {
  static std::unique_ptr<DesktopNotifications> instance = std::make_unique<DBusNotifications>();
  return instance;
}

}  // namespace

DesktopNotifications& desktopNotifications() {
  return *current();
}

std::unique_ptr<DesktopNotifications> setDesktopNotifications(
    std::unique_ptr<DesktopNotifications> next) {
  return std::exchange(current(), std::move(next));
}

DBusNotifications::DBusNotifications() = default;

bool DBusNotifications::available() {
  auto* bus = QDBusConnection::sessionBus().interface();
  if (!bus || !bus->isServiceRegistered(kService).value()) return false;
  if (!connected_) {
    connected_ = QDBusConnection::sessionBus().connect(kService, kPath, kService,
                                                       QStringLiteral("ActionInvoked"), this,
                                                       SLOT(actionInvoked(uint, QString)));
  }
  return true;
}

// An id that isn't in urlById_ gives an empty link and is ignored, as is a notice posted without
// one.
void DBusNotifications::actionInvoked(uint id, const QString& action) {
  if (action != QLatin1String("default")) return;
  const QString url = urlById_.value(id);
  if (!url.isEmpty()) emit clicked(url);
}

void DBusNotifications::post(const Notice& notice) {
  // Asking for the capabilities each time keeps a restarted service's answer current.
  const QDBusMessage caps = QDBusConnection::sessionBus().call(
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")),
      QDBus::Block, 2000);
  // An error, or no answer within two seconds, counts as no markup. With markup, "a < b" must go
  // out as "a &lt; b"; without it, the reader would see the entity itself.
  const bool markup =
      caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty() &&
      caps.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // Zero asks for a new notification; a known id makes the service replace that one.
  const uint replaces = notice.key.isEmpty() ? 0 : shownByKey_.value(notice.key, 0);
  call << QStringLiteral("Orvixel") << replaces << QStringLiteral("app.orvixel.Orvixel")
       << notice.title << (markup ? notice.body.toHtmlEscaped() : notice.body)
       << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap()
       << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  // The notice is captured by value because the caller's reference may be gone when the reply
  // comes.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notice] {
    QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError()) return;  // an unposted notice is not worth a message
    if (!notice.key.isEmpty()) shownByKey_.insert(notice.key, reply.value());
    urlById_.insert(reply.value(), notice.url);
  });
}

}  // namespace orvixel
