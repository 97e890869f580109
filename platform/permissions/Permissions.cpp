#include "platform/permissions/Permissions.h"

#include <QGuiApplication>
#include "platform/core/ProcessWide.h"
#include "platform/screen/X11Connection.h"

#include <xcb/xcb.h>

namespace orvixel {
namespace {

bool waylandSession() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland";
}

// Whether an X display we can read is reachable: Qt's own connection when Qt runs on X11, else
// one opened and closed for the question.
bool xDisplayReachable() {
  if (qGuiApp && QGuiApplication::platformName() == "xcb") {
    xcb_connection_t* qt = x11::connection();
    return qt && !xcb_connection_has_error(qt);
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

bool needsDisplay(Permission permission) {
  return permission == Permission::ScreenRecording || permission == Permission::Accessibility;
}

}  // namespace

bool X11Permissions::preflight(Permission permission) const {
  if (!needsDisplay(permission)) return true;
  // Under Wayland an X display is only the compatibility server, which sees none of the other
  // programs' windows: capturing it would give empty pictures.
  return !waylandSession() && xDisplayReachable();
}

QString X11Permissions::reason(Permission permission) const {
  if (preflight(permission)) return {};
  if (waylandSession())
    return "Orvixel needs an X11 session: this Wayland session doesn't let programs capture "
           "the screen or send input. Choose an X11 (Xorg) session when you log in.";
  return "Orvixel can't reach an X display. Start it from an X11 desktop session.";
}

void FakePermissions::setGranted(Permission permission, bool granted) {
  granted_[index(permission)] = granted;
}

bool FakePermissions::request(Permission permission) {
  ++requests_[index(permission)];
  if (!granted_[index(permission)] && requestGrants_) granted_[index(permission)] = true;
  return granted_[index(permission)];
}

QString FakePermissions::reason(Permission permission) const {
  return preflight(permission) ? QString() : QString("Access was denied.");
}

namespace {

ProcessWide<Permissions>& permissionsStore() {
  static ProcessWide<Permissions> slot;
  return slot;
}

}  // namespace

Permissions& permissions() {
  return permissionsStore().get([] { return std::make_unique<X11Permissions>(); });
}

std::unique_ptr<Permissions> setPermissions(std::unique_ptr<Permissions> next) {
  return permissionsStore().exchange(std::move(next));
}

}  // namespace orvixel
