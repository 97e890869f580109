#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace orvixel {

// The state a scrolling capture shares with its control panel and its preview. A setter
// notifies only when the value changes. Main thread.
class HUDModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool started() const { return started_; }
  int height() const { return height_; }  // of the stitched result, in points
  bool lost() const { return lost_; }
  bool full() const { return full_; }
  bool autoScroll() const { return auto_; }
  const std::optional<QImage>& preview() const { return preview_; }
  const QRectF& area() const { return area_; }  // global points
  const std::optional<QPointF>& pointer() const { return pointer_; }
  // Absent while running; true: done; false: cancelled.
  const std::optional<bool>& finished() const { return finished_; }

  void setStarted(bool v);
  void setHeight(int v);
  void setLost(bool v);
  void setFull(bool v);
  void setAutoScroll(bool v);
  void setPreview(std::optional<QImage> v);
  void setArea(QRectF v);
  void setPointer(std::optional<QPointF> v);
  void setFinished(std::optional<bool> v);

 signals:
  void startedChanged(bool value);
  void heightChanged(int value);
  void lostChanged(bool value);
  void fullChanged(bool value);
  void autoScrollChanged(bool value);
  void previewChanged(const std::optional<QImage>& value);
  void areaChanged(const QRectF& value);
  void pointerChanged(const std::optional<QPointF>& value);
  void finishedChanged(const std::optional<bool>& value);

 private:
  bool started_ = false;
  int height_ = 0;
  bool lost_ = false;
  bool full_ = false;
  bool auto_ = false;
  std::optional<QImage> preview_;
  QRectF area_;
  std::optional<QPointF> pointer_;
  std::optional<bool> finished_;
};

}  // namespace orvixel
