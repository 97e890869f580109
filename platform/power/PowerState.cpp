/*
 * Answers whether the power-saver profile is active by reading one D-Bus property, ActiveProfile,
 * from the system bus. PowerProfilesState asks afresh on each call and keeps nothing, while
 * powerState() and setPowerState() share one process-wide slot that holds the source in use.
 */
#include "platform/power/PowerState.h"

#include "platform/core/ProcessWide.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <optional>

namespace orvixel {
namespace {

ProcessWide<PowerState>& slot() {
  static ProcessWide<PowerState> instance;
  return instance;
}

constexpr int kTimeoutMs = 500;

// Nothing means that no usable reply came, which sends the caller on to the other service name. A
// reply whose value isn't text still counts as an answer.
std::optional<QString> activeProfile(const QString& service, const QString& path,
                                     const QString& interface) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << interface << QStringLiteral("ActiveProfile");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  // Properties.Get wraps the value in a D-Bus variant, so it is unwrapped before the conversion to
  // text.
  return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

}  // namespace

bool PowerProfilesState::powerSaving() const {
  auto profile = activeProfile(QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                               QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
                               QStringLiteral("org.freedesktop.UPower.PowerProfiles"));
  // The older name is tried only after the first gave nothing, so two silent services cost up to
  // two timeouts, about a second.
  if (!profile)
    profile = activeProfile(QStringLiteral("net.hadess.PowerProfiles"),
                            QStringLiteral("/net/hadess/PowerProfiles"),
                            QStringLiteral("net.hadess.PowerProfiles"));
  // An empty optional never equals a string, so no answer means false.
  return profile == QStringLiteral("power-saver");
}

PowerState& powerState() {
  return slot().get([] { return std::make_unique<PowerProfilesState>(); });
}

std::unique_ptr<PowerState> setPowerState(std::unique_ptr<PowerState> state) {
  return slot().exchange(std::move(state));
}

}  // namespace orvixel
