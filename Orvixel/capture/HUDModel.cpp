/*
 * Stores the scrolling capture's state and signals real changes, through one shared
 * compare-and-store helper.
 */
#include "Orvixel/capture/HUDModel.h"

namespace orvixel {
namespace {
template <typename T>
bool assign(T& field, T value) {
  // Equal values stop here, so a slot that sets the same value again cannot start a loop of
  // signals. The field is stored before the signal, so slots read the new state.
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

void HUDModel::setStarted(bool v) {
  if (assign(started_, v)) emit startedChanged(started_);
}
void HUDModel::setHeight(int v) {
  if (assign(height_, v)) emit heightChanged(height_);
}
void HUDModel::setLost(bool v) {
  if (assign(lost_, v)) emit lostChanged(lost_);
}
void HUDModel::setFull(bool v) {
  if (assign(full_, v)) emit fullChanged(full_);
}
void HUDModel::setAutoScroll(bool v) {
  if (assign(auto_, v)) emit autoScrollChanged(auto_);
}
void HUDModel::setPreview(std::optional<QImage> v) {
  // Comparing two images of equal size and format can read their pixels.
  if (assign(preview_, std::move(v))) emit previewChanged(preview_);
}
void HUDModel::setArea(QRectF v) {
  if (assign(area_, v)) emit areaChanged(area_);
}
void HUDModel::setPointer(std::optional<QPointF> v) {
  if (assign(pointer_, v)) emit pointerChanged(pointer_);
}
void HUDModel::setFinished(std::optional<bool> v) {
  if (assign(finished_, v)) emit finishedChanged(finished_);
}

}  // namespace orvixel
