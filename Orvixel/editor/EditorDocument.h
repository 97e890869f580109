#pragma once

#include "Orvixel/editor/Annotation.h"
#include "Orvixel/editor/Backdrop.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace orvixel {

// The editing state of one capture, stored beside it as JSON. Positions are base-image pixels.
struct EditorDocument {
  int version = 1;
  // Last path component of the image the document was made over; empty for inline annotation.
  QString baseImageFile;
  QSizeF pixelSize;
  // Pixels per point of the base image.
  double scale = 1;
  // The kept part of the image; absent: all of it.
  std::optional<QRectF> crop;
  // Drawn in order, the first at the bottom.
  std::vector<Annotation> annotations;
  std::optional<Backdrop> backdrop;

  friend bool operator==(const EditorDocument& a, const EditorDocument& b);

  // The crop, or the whole image.
  QRectF sourceRect() const;
  const Annotation* annotationWithID(const QUuid& id) const;
};

// A counter's position among the counters in drawing order (the first is 1); absent when no
// annotation has the identifier.
std::optional<int> counterNumber(const EditorDocument& document, const QUuid& id);

}  // namespace orvixel
