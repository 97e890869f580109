#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace orvixel {

// "#RRGGBB" (the number sign optional, digits in either case) as an opaque sRGB colour.
std::optional<QColor> parseHexColor(const QString& text);
// A colour as "#RRGGBB" in upper case; components outside the sRGB range are clamped.
QString hexString(const QColor& color);

}  // namespace orvixel
