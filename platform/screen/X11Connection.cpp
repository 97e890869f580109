/*
 * Looks the connection up on each call, so calling before the application exists just yields null.
 */
#include "platform/screen/X11Connection.h"

#include <QGuiApplication>

namespace orvixel::x11 {

xcb_connection_t* connection() {
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
  return native ? native->connection() : nullptr;
}

}  // namespace orvixel::x11
