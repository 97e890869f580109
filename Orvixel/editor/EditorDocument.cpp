/*
 * Compares editor documents and answers lookups on them by walking the annotations in drawing
 * order.
 */
#include "Orvixel/editor/EditorDocument.h"

namespace orvixel {

bool operator==(const EditorDocument& a, const EditorDocument& b) {
  // Presence is compared first, so both crops are read only when both exist.
  const bool sameCrop =
      a.crop.has_value() == b.crop.has_value() && (!a.crop || sameRect(*a.crop, *b.crop));
  return a.version == b.version && a.baseImageFile == b.baseImageFile &&
         a.pixelSize.width() == b.pixelSize.width() &&
         a.pixelSize.height() == b.pixelSize.height() && a.scale == b.scale && sameCrop &&
         a.annotations == b.annotations && a.backdrop == b.backdrop;
}

QRectF EditorDocument::sourceRect() const {
  return crop ? *crop : QRectF(QPointF(0, 0), pixelSize);
}

// The pointer is valid only until the annotations change.
const Annotation* EditorDocument::annotationWithID(const QUuid& id) const {
  for (const Annotation& annotation : annotations)
    if (annotation.id == id) return &annotation;
  return nullptr;
}

// Counts up to and including the annotation: for counter, rectangle, counter the results are 1, 1
// and 2.
std::optional<int> counterNumber(const EditorDocument& document, const QUuid& id) {
  int count = 0;
  for (const Annotation& annotation : document.annotations) {
    if (std::holds_alternative<kind::Counter>(annotation.kind)) ++count;
    if (annotation.id == id) return count;
  }
  return std::nullopt;
}

}  // namespace orvixel
