#include "Orvixel/core/Subsystems.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include <QStandardPaths>

namespace orvixel::shell {

QString libraryRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Orvixel");
}

QString shareLinkToCopy(const QString& shareUrl) {
  if (defaults().stringValue(key::cloudCopy) == QLatin1String("raw"))
    return shareUrl + QStringLiteral("/raw");
  return shareUrl;
}

}  // namespace orvixel::shell
