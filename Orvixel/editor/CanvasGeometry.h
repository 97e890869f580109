#pragma once

#include "Orvixel/editor/EditorDocument.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace orvixel {

// Rect kinds carry a rectangle (rect, ellipse, blur, highlight, image); segment kinds two ends.
bool isRectKind(const AnnotationKind& kind);
bool isSegmentKind(const AnnotationKind& kind);
std::optional<QRectF> kindRect(const AnnotationKind& kind);
// The kind with its rectangle replaced; an image keeps its file. Other kinds are returned as given.
AnnotationKind withRect(const AnnotationKind& kind, const QRectF& rect);

// The handle points a selected annotation offers: 8 for rect kinds, the two ends for segments.
std::vector<QPointF> annotationHandles(const Annotation& annotation);

// The end `moved` turned around `fixed` to the nearest multiple of 45 degrees, keeping its length.
QPointF snapped45(const QPointF& fixed, const QPointF& moved);

// The drag vector made square (each component keeps its sign, zero counting as positive).
QPointF squared(const QPointF& delta);

// The rectangle spanned from `start` by `delta`, or centred on `start` when `centred`.
QRectF spannedRect(const QPointF& start, const QPointF& delta, bool centred);

// Exact intersection; disjoint rectangles give a zero-size rectangle at the nearer corner.
QRectF clippedRect(const QRectF& rect, const QRectF& bounds);

// The rectangle held to a width-to-height ratio, the origin kept.
QRectF fittedToAspect(const QRectF& rect, std::optional<double> aspect);

// The topmost annotation containing the point, with `tolerance` document pixels of slack.
std::optional<QUuid> hitAnnotation(const EditorDocument& document, const QPointF& point,
                                   double tolerance);

}  // namespace orvixel
