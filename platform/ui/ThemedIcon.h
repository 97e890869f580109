#pragma once

#include <QIcon>
#include <QString>

namespace orvixel {

// An icon that carries a theme name beside its own images. Hosts that look icons up by name (a
// StatusNotifierItem host recolours a "-symbolic" icon to suit its panel) use the name; hosts
// that take images (an XEmbed tray, a host that finds no icon of that name) get `images`.
QIcon themedIcon(const QString& themeName, const QIcon& images);

}  // namespace orvixel
