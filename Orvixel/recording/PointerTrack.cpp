/*
 * Gathers pointer positions and button events in one JSON array, in the order they are recorded,
 * and wraps them in a single document at the end. The area and scale set by prepare are applied as
 * each position comes in, so prepare has to be called first.
 */
#include "Orvixel/recording/PointerTrack.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

// Rounded to `places` decimals, halves away from zero.
double rounded(double value, double places) {
  const double factor = std::pow(10.0, places);
  return std::round(value * factor) / factor;
}

}  // namespace

void PointerTrack::prepare(const QRectF& area, int videoWidth, double primaryHeight) {
  area_ = area;
  scale_ = videoWidth / std::max(1.0, area.width());
  primaryHeight_ = primaryHeight;
}

void PointerTrack::recordPosition(double seconds, QPointF mouse) {
  const double top = area_.y() + area_.height();  // the largest y
  // Global y grows upwards and video y downwards, so y is measured from the top edge: with the
  // area at (100, 550), 400 × 300, and scale 2, a pointer at (150, 800) gives x 100, y 100.
  events_.append(QJsonObject{{"t", rounded(seconds, 4)},
                             {"x", rounded((mouse.x() - area_.x()) * scale_, 1)},
                             {"y", rounded((top - mouse.y()) * scale_, 1)}});
}

void PointerTrack::recordClick(double seconds, bool down, bool left) {
  events_.append(QJsonObject{{"t", rounded(seconds, 4)},
                             {"type", down ? "down" : "up"},
                             {"button", left ? "left" : "right"}});
}

QByteArray PointerTrack::json(QSize videoSize) const {
  const double top = area_.y() + area_.height();
  const QJsonObject document{{"version", 1},
                             {"scale", scale_},
                             {"origin", QJsonArray{area_.x(), primaryHeight_ - top}},
                             {"size", QJsonArray{videoSize.width(), videoSize.height()}},
                             {"events", events_}};
  return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

}  // namespace orvixel
