#pragma once

#include "Orvixel/library/CaptureRecord.h"
#include "platform/core/Observable.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orvixel {

// One Quick Access card: its picture, the stored capture once there is one, and the transient
// state the card shows (upload progress, failure, a short message, hover and drag). Cards are
// shared (the list, the views and the countdowns hold the same object) and compared by identity.
// Main thread only.
class OverlayItem : public QObject {
  Q_OBJECT

 public:
  // `thumbnail` should have a device pixel ratio of 1 (its point size equals its pixel size).
  explicit OverlayItem(QImage thumbnail);
  ~OverlayItem() override;

  const QUuid& id() const { return id_; }

  const QImage& thumbnail() const { return thumbnail_; }
  // Every assignment, even of an equal picture, recomputes the blurred copy.
  void setThumbnail(QImage thumbnail);

  // A null image when there is no blurred copy. It has the thumbnail's size in points at a lower
  // pixel density (see makeBlurredThumbnail).
  const QImage& blurred() const { return blurred_; }

  ORVIXEL_OBSERVABLE(std::optional<CaptureRecord>, record, setRecord, std::nullopt)
  ORVIXEL_OBSERVABLE(std::optional<double>, progress, setProgress, std::nullopt)
  ORVIXEL_OBSERVABLE(bool, failed, setFailed, false)
  ORVIXEL_OBSERVABLE(std::optional<QString>, message, setMessage, std::nullopt)
  ORVIXEL_OBSERVABLE(bool, hovering, setHovering, false)
  ORVIXEL_OBSERVABLE(bool, dragging, setDragging, false)

 public:
  // A close countdown after an action has been started; from then on the auto-close leaves the
  // card alone. Never reset.
  bool closingAfterUpload = false;

  // The pending close countdown, if any: cancelling sets the shared flag the countdown checks
  // after each of its sleeps.
  std::shared_ptr<bool> closeTask;
  void cancelCloseTask();

 signals:
  void thumbnailChanged();
  void blurredChanged();
  void recordChanged();
  void progressChanged();
  void failedChanged();
  void messageChanged();
  void hoveringChanged();
  void draggingChanged();

 private:
  QUuid id_ = QUuid::createUuid();
  QImage thumbnail_;
  QImage blurred_;
};

using Card = std::shared_ptr<OverlayItem>;

}  // namespace orvixel
