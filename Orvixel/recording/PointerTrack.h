#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QPointF>
#include <QRectF>
#include <QSize>

namespace orvixel {

// Where the pointer was over the recorded area, and the left and right button presses, on the
// movie's time line. Written once as the ".cursor.json" document. Not thread-safe: the recorder
// touches it on its queue only.
class PointerTrack {
 public:
  // `area`: the recorded area in global points (y upwards); `videoWidth`: the even pixel width;
  // `primaryHeight`: the height of the first screen (0 without screens).
  void prepare(const QRectF& area, int videoWidth, double primaryHeight);

  const QRectF& area() const { return area_; }
  double scale() const { return scale_; }

  // `seconds` since the first frame without paused time; `mouse` in global points.
  void recordPosition(double seconds, QPointF mouse);
  void recordClick(double seconds, bool down, bool left);

  QByteArray json(QSize videoSize) const;

 private:
  QRectF area_;
  double scale_ = 1.0;
  double primaryHeight_ = 0;
  QJsonArray events_;
};

}  // namespace orvixel
