/*
 * Finds a control on the test desktop by its accessible name, over the AT-SPI bus. The constructor
 * asks the session bus for that bus's address and connects; showing() then walks the element tree
 * of each program in the registry, depth first, and returns the first rectangle found. The helpers
 * turn a failed call into an empty or false result, so an element that goes away during the walk
 * is passed over instead of ending the search.
 */
#include "tests/support/AccessibleDesktop.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace orvixel::test {
namespace {

// Qt keeps connections by name for the whole process, and the destructor disconnects by this name,
// so two of these objects must not be alive at once.
constexpr const char* kConnectionName = "orvixel-test-accessibility";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr uint32_t kStateShowing = 25;  // AT-SPI's state bit: on screen, not hidden or cut off

// An element on the accessibility bus: the program's connection and the element's path.
struct Element {
  QString service;
  QDBusObjectPath path;
};

// Path follows service in the same order as the bus signature (so); the reading operator below
// must keep to that order.
QDBusArgument& operator<<(QDBusArgument& out, const Element& e) {
  out.beginStructure();
  out << e.service << e.path;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Element& e) {
  in.beginStructure();
  in >> e.service >> e.path;
  in.endStructure();
  return in;
}

QString accessibilityBusAddress() {
  QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                          QDBusConnection::sessionBus());
  const QDBusReply<QString> address = launcher.call("GetAddress");
  return address.isValid() ? address.value() : QString();
}

QList<Element> childrenOf(const QDBusConnection& bus, const Element& e) {
  QDBusInterface node(e.service, e.path.path(), kAccessible, bus);
  const QDBusReply<QList<Element>> children = node.call("GetChildren");
  return children.isValid() ? children.value() : QList<Element>();
}

QString nameOf(const QDBusConnection& bus, const Element& e) {
  QDBusInterface properties(e.service, e.path.path(), "org.freedesktop.DBus.Properties", bus);
  const QDBusReply<QDBusVariant> name = properties.call("Get", kAccessible, "Name");
  return name.isValid() ? name.value().variant().toString() : QString();
}

bool isShowing(const QDBusConnection& bus, const Element& e) {
  QDBusInterface node(e.service, e.path.path(), kAccessible, bus);
  const QDBusReply<QList<uint>> states = node.call("GetState");
  // States arrive as 32-bit words, so bit 25 is in the first one, tested with the mask 1 << 25.
  return states.isValid() && !states.value().isEmpty() &&
         (states.value().first() & (1u << kStateShowing)) != 0;
}

bool isLabel(const QDBusConnection& bus, const Element& e) {
  QDBusInterface node(e.service, e.path.path(), kAccessible, bus);
  const QDBusReply<QString> role = node.call("GetRoleName");
  return role.isValid() && role.value() == QLatin1String("label");
}

std::optional<QRect> extentsOf(const QDBusConnection& bus, const Element& e) {
  QDBusInterface component(e.service, e.path.path(), "org.a11y.atspi.Component", bus);
  const QDBusReply<QRect> extents = component.call("GetExtents", uint(0));  // screen coordinates
  // An element without area gives no result, so the search goes on to other matches.
  if (!extents.isValid() || extents.value().isEmpty()) return std::nullopt;
  return extents.value();
}

// The innermost match: a row that holds a control is named after the row's label, too.
std::optional<QRect> find(const QDBusConnection& bus, const Element& e, const QString& name,
                          int depth) {
  // Bounds the recursion should the reported tree be very deep or loop back on itself.
  if (depth > 64) return std::nullopt;
  // Children come before the element itself, which is what makes the innermost match win.
  for (const Element& child : childrenOf(bus, e))
    if (auto at = find(bus, child, name, depth + 1)) return at;
  // The name is compared first, so the calls for role and state are made only for elements that
  // match it.
  if (nameOf(bus, e) == name && !isLabel(bus, e) && isShowing(bus, e)) return extentsOf(bus, e);
  return std::nullopt;
}

}  // namespace

AccessibleDesktop::AccessibleDesktop()
    : bus_(QDBusConnection::connectToBus(accessibilityBusAddress(), kConnectionName)) {
  // Without these registrations QtDBus cannot turn the GetChildren reply into a list of Elements.
  qDBusRegisterMetaType<Element>();
  qDBusRegisterMetaType<QList<Element>>();
}

AccessibleDesktop::~AccessibleDesktop() {
  QDBusConnection::disconnectFromBus(kConnectionName);
}

std::optional<QRect> AccessibleDesktop::showing(const QString& name) {
  const Element registry{"org.a11y.atspi.Registry",
                         QDBusObjectPath("/org/a11y/atspi/accessible/root")};
  for (const Element& program : childrenOf(bus_, registry))
    if (auto at = find(bus_, program, name, 0)) return at;
  return std::nullopt;
}

}  // namespace orvixel::test
