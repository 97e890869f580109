#pragma once

#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/EffectCache.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <utility>

namespace orvixel {

// Where the canvas C and the image plate I of a document lie, in document pixels. With a
// backdrop: the (optionally trimmed) source grown by the inset, then by the padding, then widened
// to the ratio with the plate aligned in its grid cell; C in whole pixels. Without one and with
// `annExpand` on, C takes in every annotation; otherwise both are the source rectangle.
struct CanvasLayout {
  QRectF canvas;
  QRectF image;
};
CanvasLayout backdropCanvasRect(const EditorDocument& document, const QImage& base,
                                EffectCache& effects, bool framing);

// The region with its uniform margins (within 12 of the border's mean colour per channel)
// trimmed, or the region itself when less than 6 pixels would remain along an axis.
QRectF autoBalanceRect(const QImage& image, const QRectF& rect);

// The mean colour of the region's border pixels, also as bytes.
struct EdgeColor {
  QColor color;
  int red = 0, green = 0, blue = 0;
};
std::optional<EdgeColor> edgeColor(const QImage& image, const QRectF& rect);

// The memoised forms the renderer uses on every redraw.
QRectF trimmedRect(const QImage& image, const QRectF& rect, EffectCache& effects);
// Opaque white when the region has no edge colour.
QColor cachedEdgeColor(const QImage& image, const QRectF& rect, EffectCache& effects);
// A small (at most 600 pixels) blurred copy of the region, darkened for style 1 and lightened
// for any style but 0 and 1.
std::optional<QImage> blurredFillImage(const QImage& image, int style, const QRectF& rect,
                                       EffectCache& effects);

// Draws the image covering `rect` (scaled by the larger ratio, centred); the caller clips.
void drawImageFilling(const QImage& image, QPainter& painter, const QRectF& rect);

}  // namespace orvixel
