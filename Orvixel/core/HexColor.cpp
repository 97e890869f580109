/*
 * Converts between six-digit hex text and colours through fractions: a byte v becomes v / 255, and
 * rounding brings back the same v.
 */
#include "Orvixel/core/HexColor.h"

#include <algorithm>
#include <cmath>

namespace orvixel {

std::optional<QColor> parseHexColor(const QString& text) {
  QString digits = text.startsWith('#') ? text.mid(1) : text;
  // Measured after one number sign is removed, so "FF8000" and "#FF8000" pass while "#FFF" and
  // forms with alpha do not.
  if (digits.size() != 6) return std::nullopt;
  // Hexadecimal digits only, after at most one plus sign (which the length above counts).
  const QStringView body = digits.startsWith('+') ? QStringView(digits).mid(1) : digits;
  if (body.isEmpty()) return std::nullopt;
  for (QChar c : body)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return std::nullopt;
  bool ok = false;
  const uint value = body.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // "#FF8000" splits into 255, 128 and 0, giving about 1.0, 0.502 and 0.0.
  return QColor::fromRgbF(float(((value >> 16) & 0xff) / 255.0),
                          float(((value >> 8) & 0xff) / 255.0), float((value & 0xff) / 255.0),
                          1.0f);
}

QString hexString(const QColor& color) {
  // Extended colours are not converted, so out-of-range components reach the clamp below.
  const QColor rgb =
      color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  auto component = [](float v) {
    const double scaled = std::round(double(v) * 255.0);  // halves away from zero
    // Converting NaN to int is undefined, so any non-finite component, infinity included, becomes
    // 0.
    return int(std::clamp(std::isfinite(scaled) ? scaled : 0.0, 0.0, 255.0));
  };
  return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()),
                           component(rgb.blueF()));
}

}  // namespace orvixel
