#pragma once

#include "platform/geometry/ScreenInfo.h"

#include <QByteArray>
#include <QRectF>

#include <optional>

namespace orvixel {

// The last area selected by an area capture: its display and the display-local rectangle in
// points (origin at the display's top-left, y down). Kept across launches under `previousArea`
// as the JSON object {"displayID":1,"rect":[[x,y],[w,h]]}.
struct PreviousArea {
  DisplayID displayID = 0;
  QRectF rect;

  QByteArray toJson() const;
  // None when a key is missing or holds a value of the wrong type; further keys are ignored.
  static std::optional<PreviousArea> fromJson(const QByteArray& json);

  friend bool operator==(const PreviousArea&, const PreviousArea&) = default;
};

void savePreviousArea(const PreviousArea& area);
std::optional<PreviousArea> loadPreviousArea();

// The stored rectangle limited to the display's current bounds (its size in points, at the
// origin); none when nothing of it is left, as after the display shrank below it.
std::optional<QRectF> clipToDisplay(const QRectF& rect, const QSizeF& displaySize);

}  // namespace orvixel
