#pragma once

#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/EffectCache.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace orvixel {

// The 20 two-colour backdrop gradients, start and end, by index.
const std::array<std::pair<QColor, QColor>, 20>& backdropGradients();

// Draws the document into a painter set up in document coordinates (one unit per base-image
// pixel, origin at its top-left, y down): the backdrop and the plate when `framing`, the base
// image (clipped to the crop when `framing`), then every annotation but `skip`. The painter's
// state is as it was afterwards. Main thread.
void drawDocument(const EditorDocument& document, const QImage& base, QPainter& painter,
                  EffectCache& effects, const std::optional<QUuid>& skip, bool framing);

// The finished picture: framed, nothing skipped, the size of the canvas rectangle. None when the
// bitmap cannot be made.
std::optional<QImage> renderToImage(const EditorDocument& document, const QImage& base,
                                    EffectCache& effects);

// One pixel per block of the region (whole pixels), each the block's mean colour with a jitter
// seeded by the identifier, so the region's content cannot be read back; stretched when drawn.
std::optional<QImage> pixelateRegion(const QImage& image, const QUuid& id, const QRect& rect,
                                     double scale);
// The region of a Gaussian blur (sigma 10 × scale) of the whole image.
std::optional<QImage> blurRegion(const QImage& image, const QRect& rect, double scale);
// A freehand stroke through the points, with quadratic curves through the midpoints when
// `smooth` and there are more than two points.
QPainterPath smoothPath(const std::vector<QPointF>& points, bool smooth);

}  // namespace orvixel
