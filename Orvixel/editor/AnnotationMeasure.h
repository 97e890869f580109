#pragma once

#include "Orvixel/editor/Annotation.h"
#include "Orvixel/editor/Style.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

namespace orvixel {

// How a text annotation's letters are set: the system font, semibold, `fontSize` × scale
// document pixels (rounded to whole pixels), and the colour the background calls for. Lines are
// never wrapped.
struct TextAttributes {
  QFont font;
  QColor color;
};

TextAttributes textAttributes(const Style& style, double scale);

// The layout flags every text is measured and drawn with.
int textFlags();

// The size a text takes with the attributes, width and height rounded up to whole units.
QSizeF measureText(const QString& text, const TextAttributes& attributes);

// The bounding rectangle of an annotation in document pixels: used for selection, hit testing and
// growing the canvas. An empty text measures as one space; a pencil stroke without points is
// (0, 0, 0, 0).
QRectF annotationBounds(const Annotation& annotation, double scale);

// The circle of a counter badge around its centre.
QRectF counterCircle(const QPointF& center, const Style& style, double scale);

}  // namespace orvixel
