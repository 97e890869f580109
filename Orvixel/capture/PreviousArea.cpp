/*
 * Stores the last selected area in the defaults as compact JSON and reads it back strictly.
 * Anything malformed reads as no area rather than as a partly filled one. Loading does not look at
 * the display, so a caller passes the rectangle through clipToDisplay to fit it to the current
 * bounds.
 */
#include "Orvixel/capture/PreviousArea.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace orvixel {
namespace {

// Exactly two numbers are accepted; a string, a null or a third element rejects the pair.
std::optional<QPointF> pairOf(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  const QJsonArray pair = value.toArray();
  if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) return std::nullopt;
  return QPointF(pair[0].toDouble(), pair[1].toDouble());
}

// A display identifier is a whole number that fits 32 bits unsigned.
std::optional<DisplayID> displayIDOf(const QJsonValue& value) {
  // A missing key arrives as an undefined value and fails here too.
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // 4294967295 passes; -1, 1.5 and 4294967296 do not. Checking before the cast matters, as
  // converting an out-of-range double is undefined.
  if (number < 0 || number > 4294967295.0 || std::floor(number) != number) return std::nullopt;
  return static_cast<DisplayID>(number);
}

}  // namespace

QByteArray PreviousArea::toJson() const {
  QJsonObject object;
  // JSON numbers are doubles, which hold every 32-bit whole number exactly.
  object.insert(QStringLiteral("displayID"), static_cast<double>(displayID));
  object.insert(QStringLiteral("rect"), QJsonArray{QJsonArray{rect.x(), rect.y()},
                                                   QJsonArray{rect.width(), rect.height()}});
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PreviousArea> PreviousArea::fromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const std::optional<DisplayID> id = displayIDOf(object.value(QStringLiteral("displayID")));
  const QJsonValue rect = object.value(QStringLiteral("rect"));
  if (!id || !rect.isArray() || rect.toArray().size() != 2) return std::nullopt;
  const auto origin = pairOf(rect.toArray()[0]);
  const auto size = pairOf(rect.toArray()[1]);
  if (!origin || !size) return std::nullopt;
  // Negative sizes are accepted here; clipToDisplay normalises them.
  return PreviousArea{*id, QRectF(origin->x(), origin->y(), size->x(), size->y())};
}

void savePreviousArea(const PreviousArea& area) {
  if (!std::isfinite(area.rect.x()) || !std::isfinite(area.rect.y()) ||
      !std::isfinite(area.rect.width()) || !std::isfinite(area.rect.height())) {
    // The older entry is removed too, so that a later load does not bring back an area that is no
    // longer the last one.
    defaults().remove(key::previousArea);  // JSON cannot hold it
    return;
  }
  defaults().setValue(key::previousArea, area.toJson());
}

std::optional<PreviousArea> loadPreviousArea() {
  const QVariant stored = defaults().value(key::previousArea);
  if (!stored.isValid()) return std::nullopt;
  const QByteArray data = stored.toByteArray();
  if (data.isEmpty()) return std::nullopt;
  return PreviousArea::fromJson(data);
}

std::optional<QRectF> clipToDisplay(const QRectF& rect, const QSizeF& displaySize) {
  // Normalising turns (50, 50, -20, -10) into (30, 40, 20, 10). On a 1280 by 800 display, (1000,
  // 100, 400, 300) is cut to a width of 280, and a rectangle starting at x = 1300 leaves nothing.
  const QRectF clipped = rect.normalized().intersected(QRectF(QPointF(0, 0), displaySize));
  if (clipped.isEmpty()) return std::nullopt;
  return clipped;
}

}  // namespace orvixel
