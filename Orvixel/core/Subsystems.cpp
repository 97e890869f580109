/*
 * Finds the library folder and picks the form of a copied link afresh on each call.
 */
#include "Orvixel/core/Subsystems.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include <QStandardPaths>

namespace orvixel {

QString shell::libraryRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Orvixel");
}

QString linkToCopy(const QString& shareUrl) {
  // The match is case-sensitive; other values leave the link as it is.
  if (defaults().stringValue(key::cloudCopy) == QLatin1String("raw"))
    return shareUrl + QStringLiteral("/raw");
  return shareUrl;
}

}  // namespace orvixel
