#pragma once

#include "Orvixel/editor/Style.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <variant>
#include <vector>

namespace orvixel {

// Exact comparisons: documents decide "changed" by these, and Qt's own operators are fuzzy.
bool sameRect(const QRectF& a, const QRectF& b);
inline bool samePoint(const QPointF& a, const QPointF& b) {
  return a.x() == b.x() && a.y() == b.y();
}

// What an annotation draws and where, in base-image pixels (origin top-left, y down).
namespace kind {
struct Arrow {
  QPointF from, to;
};
struct Line {
  QPointF from, to;
};
struct Rect {
  QRectF rect;
};
struct Ellipse {
  QRectF rect;
};
struct Text {
  QPointF origin;
  QString string;
};
struct Blur {
  QRectF rect;
};
struct Highlight {
  QRectF rect;
};
struct Counter {
  QPointF center;
};
struct Image {
  QRectF rect;
  // A file name in the attachments folder.
  QString file;
};
struct Pencil {
  std::vector<QPointF> points;
};
}  // namespace kind

using AnnotationKind =
    std::variant<kind::Arrow, kind::Line, kind::Rect, kind::Ellipse, kind::Text, kind::Blur,
                 kind::Highlight, kind::Counter, kind::Image, kind::Pencil>;

// The JSON case name of a kind ("arrow", "rect", ...).
const char* caseName(const AnnotationKind& kind);
bool sameKind(const AnnotationKind& a, const AnnotationKind& b);

struct Annotation {
  QUuid id;
  AnnotationKind kind;
  Style style;

  friend bool operator==(const Annotation& a, const Annotation& b) {
    return a.id == b.id && sameKind(a.kind, b.kind) && a.style == b.style;
  }
};

// The annotation with its kind moved by (dx, dy): both ends, the origin, the centre, every point,
// or the rectangle's origin. Identity and style stay.
Annotation translated(const Annotation& annotation, double dx, double dy);

// The eight handles of a rectangle, clockwise on screen from the top-left corner.
std::array<QPointF, 8> handlePoints(const QRectF& rect);

// The rectangle after dragging handle `handle` to `point`: the handle's edges move to the point
// and the result is normalised, so dragging past the opposite edge flips instead of going negative.
QRectF resizedRect(int handle, const QRectF& rect, const QPointF& point);

}  // namespace orvixel
