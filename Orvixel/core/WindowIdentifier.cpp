/*
 * Keeps a window's identifier in a dynamic property of the widget, so it goes when the window
 * does; a null or unmarked window reads as empty.
 */
#include "Orvixel/core/WindowIdentifier.h"

#include <QVariant>
#include <QWidget>

namespace orvixel {
namespace {

constexpr const char* kIdentifierProperty = "orvixelWindowIdentifier";

}  // namespace

void setWindowIdentifier(QWidget* window, const QString& identifier) {
  if (window) window->setProperty(kIdentifierProperty, identifier);
}

QString windowIdentifier(const QWidget* window) {
  return window ? window->property(kIdentifierProperty).toString() : QString();
}

}  // namespace orvixel
