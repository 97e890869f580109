#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace orvixel::overlay {

// Writes the pixels of `source` inside `sourceRect` to `target` with the rect's top-left at `to`,
// darkened as black at `alpha` (0-255) blended over them: what a copy followed by QPainter's
// source-over fill gives, in one pass over the pixels (on a few threads for a screen's worth).
// Both images hold 32-bit opaque or premultiplied pixels; `target` must be detached. The rect
// must lie inside both images.
void drawDimmed(QImage& target, QPoint to, const QImage& source, const QRect& sourceRect,
                int alpha);

// True when `drawDimmed` can take these images.
bool dimmable(const QImage& image);

}  // namespace orvixel::overlay
