/*
 * Keeps a card's picture and its blurred copy in step.
 */
#include "Orvixel/libraryui/OverlayItem.h"

#include "Orvixel/core/BlurredThumbnail.h"

namespace orvixel {

OverlayItem::OverlayItem(QImage thumbnail)
    : thumbnail_(std::move(thumbnail)), blurred_(makeBlurredThumbnail(thumbnail_)) {}

OverlayItem::~OverlayItem() {
  cancelCloseTask();
}

void OverlayItem::setThumbnail(QImage thumbnail) {
  // Compared before the move, which replaces the old picture.
  const bool same = observableEqual(thumbnail_, thumbnail);
  thumbnail_ = std::move(thumbnail);
  if (!same) emit thumbnailChanged();
  QImage blurred = makeBlurredThumbnail(thumbnail_);
  assignIfChanged(blurred_, std::move(blurred), this, &OverlayItem::blurredChanged);
}

void OverlayItem::cancelCloseTask() {
  // The countdown holds its own reference to the flag, so it can still read it after the reset.
  if (closeTask) *closeTask = true;
  closeTask.reset();
}

}  // namespace orvixel
