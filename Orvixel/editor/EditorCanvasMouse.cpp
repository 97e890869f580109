// The canvas's mouse gestures: a press picks what the gesture does, drags change the document
// live, and the release settles the result into one undo step.
#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/CanvasGeometry.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"
#include "platform/defaults/Defaults.h"

#include <QMouseEvent>

#include <cmath>

namespace orvixel {
namespace {

// Each shape starts with no extent at the press point and grows in dragCreating. Tools without a
// shape to draw give nullopt, on which pressDrawing starts no gesture.
std::optional<AnnotationKind> newKind(Tool tool, const QPointF& p) {
  switch (tool) {
    case Tool::arrow:
      return kind::Arrow{p, p};
    case Tool::line:
      return kind::Line{p, p};
    case Tool::pencil:
      return kind::Pencil{{p}};
    case Tool::rect:
      return kind::Rect{QRectF(p, QSizeF(0, 0))};
    case Tool::ellipse:
      return kind::Ellipse{QRectF(p, QSizeF(0, 0))};
    case Tool::blur:
      return kind::Blur{QRectF(p, QSizeF(0, 0))};
    case Tool::highlight:
      return kind::Highlight{QRectF(p, QSizeF(0, 0))};
    default:
      return std::nullopt;
  }
}

QRectF imageRect(const EditorDocument& doc) {
  return {0, 0, doc.pixelSize.width(), doc.pixelSize.height()};
}

}  // namespace

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press(documentPoint(event->position()), 1);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so the gesture
// has to start here too, with a click count of 2.
void EditorCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  press(documentPoint(event->position()), 2);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
  dragTo(documentPoint(event->position()), event->modifiers());
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  release();
}

// Handles are tried in index order and the first within reach wins, so where the handles of a
// small shape crowd together the lower index is taken.
std::optional<int> EditorCanvas::handleUnder(const std::vector<QPointF>& handles,
                                             const QPointF& p) const {
  const double radius = 8 * screenUnit();
  for (size_t i = 0; i < handles.size(); ++i)
    if (std::hypot(p.x() - handles[i].x(), p.y() - handles[i].y()) <= radius) return int(i);
  return std::nullopt;
}

void EditorCanvas::press(const QPointF& p, int clickCount) {
  // Typing ends before the snapshot below is taken; otherwise the committed text would count as
  // part of this gesture's change.
  if (textView_) endTextEditing();
  setFocus(Qt::MouseFocusReason);
  // What release compares the result with and records as the state before the gesture; rectangle
  // and crop handles also resize from it.
  dragStartDoc_ = model_.doc();
  switch (model_.tool()) {
    case Tool::select: {
      // Handles go before the hit test, so a handle of the selected annotation stays reachable
      // where another annotation covers it.
      if (grabSelectedHandle(p)) return;
      const auto hit = hitTest(p);
      if (!hit) {
        model_.setSelection(std::nullopt);
        drag_ = {};
        return;
      }
      model_.setSelection(*hit);
      const Annotation* a = model_.doc().annotationWithID(*hit);
      // beginTextEditing clears the drag and the snapshot, so the release after this double click
      // records nothing.
      if (clickCount == 2 && a && std::holds_alternative<kind::Text>(a->kind)) {
        beginTextEditing(*hit, false);
        return;
      }
      drag_ = Moving{*hit, p};
      return;
    }
    case Tool::text:
      return pressText(p);
    case Tool::counter:
      return pressCounter(p);
    case Tool::crop:
      return pressCrop(p);
    default:
      return pressDrawing(p);
  }
}

bool EditorCanvas::grabSelectedHandle(const QPointF& p) {
  if (!model_.selection()) return false;
  const Annotation* a = model_.doc().annotationWithID(*model_.selection());
  if (!a) return false;
  const auto index = handleUnder(annotationHandles(*a), p);
  if (!index) return false;
  drag_ = Handle{a->id, *index};
  return true;
}

void EditorCanvas::grabAnnotation(const QUuid& id, const QPointF& p) {
  const Annotation* a = model_.doc().annotationWithID(id);
  // Handles count only for an annotation that is already selected; the first press on another one
  // selects it and starts a move.
  if (a && model_.selection() == id) {
    if (const auto index = handleUnder(annotationHandles(*a), p)) {
      drag_ = Handle{id, *index};
      return;
    }
  }
  model_.setSelection(id);
  drag_ = Moving{id, p};
}

void EditorCanvas::pressText(const QPointF& p) {
  if (const auto hit = hitTest(p)) {
    const Annotation* a = model_.doc().annotationWithID(*hit);
    // The press alone can't tell a click from a drag. The id is kept, and release opens the editor
    // if the document has not changed by then.
    if (a && std::holds_alternative<kind::Text>(a->kind)) editOnClick_ = *hit;
    return grabAnnotation(*hit, p);
  }
  EditorDocument next = model_.doc();
  const Annotation text{QUuid::createUuid(), kind::Text{p, QString()}, model_.currentStyle()};
  next.annotations.push_back(text);
  // Set without an undo step: beginTextEditing takes the snapshot from before the insertion, so
  // adding and typing become one step. The annotation must be in the document first, since it is
  // looked up by id.
  model_.setDoc(next);
  beginTextEditing(text.id, true);
}

void EditorCanvas::pressCounter(const QPointF& p) {
  if (const auto hit = hitTest(p)) return grabAnnotation(*hit, p);
  EditorDocument next = model_.doc();
  // Only the centre is stored; counterNumber derives the number from the drawing order.
  next.annotations.push_back({QUuid::createUuid(), kind::Counter{p}, model_.currentStyle()});
  if (!(next == model_.doc())) model_.applyDocument(next, model_.doc());
  // The counter is already recorded, so without this the release would find a difference and
  // record it a second time.
  dragStartDoc_.reset();
}

void EditorCanvas::pressCrop(const QPointF& p) {
  const EditorDocument& doc = model_.doc();
  // With no crop yet, the edges of the whole image act as the crop, so pulling one of its handles
  // makes the first crop.
  const QRectF crop = doc.crop.value_or(imageRect(doc));
  const auto handles = handlePoints(crop);
  if (const auto index = handleUnder({handles.begin(), handles.end()}, p)) {
    drag_ = CropHandle{*index};
    return;
  }
  if (!doc.crop || !crop.contains(p))
    drag_ = CropNew{p};
  else
    drag_ = CropMove{p};
}

void EditorCanvas::pressDrawing(const QPointF& p) {
  // The order decides the gesture: a handle of the selection, then an annotation under the
  // pointer, and a new shape only on free ground.
  if (grabSelectedHandle(p)) return;
  if (const auto hit = hitTest(p)) return grabAnnotation(*hit, p);
  const auto kind = newKind(model_.tool(), p);
  if (!kind) return;
  const Annotation shape{QUuid::createUuid(), *kind, model_.currentStyle()};
  EditorDocument next = model_.doc();
  next.annotations.push_back(shape);
  model_.setDoc(next);
  model_.setSelection(shape.id);
  drag_ = Creating{shape.id, p};
}

// Changes the live document only; the undo step is left to release. If no annotation has the id,
// the document is set again as it was.
void EditorCanvas::replaceAnnotation(const Annotation& annotation) {
  EditorDocument next = model_.doc();
  for (Annotation& a : next.annotations) {
    if (a.id != annotation.id) continue;
    a = annotation;
    break;
  }
  model_.setDoc(next);
}

void EditorCanvas::dragTo(const QPointF& p, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (auto* moving = std::get_if<Moving>(&drag_)) {
    if (auto a = model_.annotationWithID(moving->id)) {
      const QPointF d = p - moving->last;
      replaceAnnotation(translated(*a, d.x(), d.y()));
    }
    // Each move applies only the distance since the last one. Going from x = 10 to 14 and then 16
    // shifts by 4 and 2; with a fixed start it would shift by 4 and 6.
    moving->last = p;
  } else if (const auto* handle = std::get_if<Handle>(&drag_)) {
    dragHandle(*handle, p, shift);
  } else if (const auto* creating = std::get_if<Creating>(&drag_)) {
    dragCreating(*creating, p, modifiers);
  } else if (const auto* cropNew = std::get_if<CropNew>(&drag_)) {
    const QPointF delta = shift ? squared(p - cropNew->start) : p - cropNew->start;
    setCrop(spannedRect(cropNew->start, delta, false));
  } else if (auto* cropMove = std::get_if<CropMove>(&drag_)) {
    EditorDocument next = model_.doc();
    if (next.crop) {
      QRectF crop = next.crop->translated(p - cropMove->last);
      // Keeps the size and stops at the image edge: a crop 40 wide moved to x = 75 in an image 100
      // wide is put at min(60, 75) = 60.
      crop.moveLeft(std::min(next.pixelSize.width() - crop.width(), std::max(crop.x(), 0.0)));
      crop.moveTop(std::min(next.pixelSize.height() - crop.height(), std::max(crop.y(), 0.0)));
      next.crop = crop;
      model_.setDoc(next);
    }
    // Advances even while the crop is held at an edge, so the crop follows at once when the
    // pointer turns back.
    cropMove->last = p;
  } else if (const auto* cropHandle = std::get_if<CropHandle>(&drag_)) {
    // Resizes the crop from the start of the gesture, because the handle index belongs to that
    // rectangle and not to one the drag has already changed.
    const EditorDocument& doc = dragStartDoc_ ? *dragStartDoc_ : model_.doc();
    setCrop(resizedRect(cropHandle->index, doc.crop.value_or(imageRect(doc)), p));
  }
}

void EditorCanvas::setCrop(const QRectF& rect) {
  EditorDocument next = model_.doc();
  // The aspect is fitted before the clip, so the image bounds have the last word. A crop that ends
  // up too small stays until normalizeDocument drops it.
  next.crop = clippedRect(fittedToAspect(rect, model_.cropAspect()), imageRect(next));
  model_.setDoc(next);
}

void EditorCanvas::dragHandle(const Handle& handle, const QPointF& p, bool shift) {
  auto a = model_.annotationWithID(handle.id);
  if (!a) return;
  if (auto rect = kindRect(a->kind)) {
    // From the rectangle the gesture began with: once a drag flips the rectangle, the handle
    // index of the flipped one names the edge that should stay put.
    if (const Annotation* start = dragStartDoc_ ? dragStartDoc_->annotationWithID(a->id) : nullptr)
      rect = kindRect(start->kind).value_or(*rect);
    a->kind = withRect(a->kind, resizedRect(handle.index, rect->normalized(), p));
  } else if (isSegmentKind(a->kind)) {
    // The visitor is compiled for every kind, so the requires test leaves out those without two
    // ends. Handle 0 moves from, any other index moves to, and Shift snaps the moved end relative
    // to the fixed one.
    std::visit(
        [&](auto& k) {
          if constexpr (requires {
                          k.from;
                          k.to;
                        }) {
            QPointF& moved = handle.index == 0 ? k.from : k.to;
            const QPointF& fixed = handle.index == 0 ? k.to : k.from;
            moved = shift ? snapped45(fixed, p) : p;
          }
        },
        a->kind);
  } else {
    return;
  }
  replaceAnnotation(*a);
}

// Shapes are rebuilt from the press point on each move, so pressing or letting go of a modifier
// midway takes effect at the next move. Pencil strokes collect points instead.
void EditorCanvas::dragCreating(const Creating& creating, const QPointF& p,
                                Qt::KeyboardModifiers modifiers) {
  auto a = model_.annotationWithID(creating.id);
  if (!a) return;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool option = modifiers & Qt::AltModifier;
  const QPointF start = creating.start;
  if (auto* arrow = std::get_if<kind::Arrow>(&a->kind)) {
    const QPointF end = shift ? snapped45(start, p) : p;
    const bool inverse = defaults().boolValue(QLatin1String(key::annInverseArrow));
    // Alt reverses whichever direction the preference sets: with both on or both off the arrow
    // runs from start to end, with just one on it runs from end to start.
    if (option != inverse)
      *arrow = {end, start};
    else
      *arrow = {start, end};
  } else if (auto* line = std::get_if<kind::Line>(&a->kind)) {
    *line = {start, shift ? snapped45(start, p) : p};
  } else if (auto* pencil = std::get_if<kind::Pencil>(&a->kind)) {
    const QPointF last = pencil->points.empty() ? start : pencil->points.back();
    // Drops points nearer than one screen point: at scale 2, a step of 1 pixel is skipped and one
    // of 2 is kept. The distance is taken from the last kept point, so slow movement still adds
    // up.
    if (std::hypot(p.x() - last.x(), p.y() - last.y()) < model_.doc().scale) return;
    pencil->points.push_back(p);
  } else if (isRectKind(a->kind)) {
    const QPointF delta = shift ? squared(p - start) : p - start;
    a->kind = withRect(a->kind, spannedRect(start, delta, option));
  } else {
    return;
  }
  replaceAnnotation(*a);
}

void EditorCanvas::release() {
  // A press on a text that changed nothing was a click, so it opens the editor in place of
  // settling a drag.
  if (editOnClick_ && dragStartDoc_ && *dragStartDoc_ == model_.doc()) {
    const QUuid id = *editOnClick_;
    dragStartDoc_.reset();
    editOnClick_.reset();
    beginTextEditing(id, false);
    drag_ = {};
    return;
  }
  // Both clean-ups run before the comparison, so a shape drawn too small leaves the document as it
  // was and makes no undo step. The first also needs drag_ to be still set.
  removeTinyShape();
  normalizeDocument();
  if (dragStartDoc_ && !(*dragStartDoc_ == model_.doc())) {
    const EditorDocument final = model_.doc();
    const EditorDocument before = *dragStartDoc_;
    // The drag has already put the result in the model. Going back first lets applyDocument make
    // the whole change from before to final at once; both are copies because setDoc replaces the
    // model's document.
    model_.setDoc(before);
    model_.applyDocument(final, before);
  }
  sizeToFit();
  drag_ = {};
  dragStartDoc_.reset();
  editOnClick_.reset();
}

void EditorCanvas::removeTinyShape() {
  const auto* creating = std::get_if<Creating>(&drag_);
  if (!creating) return;
  const auto a = model_.annotationWithID(creating->id);
  if (!a) return;
  const QRectF bounds = annotationBounds(*a, model_.doc().scale);
  if (std::max(bounds.width(), bounds.height()) >= 3 * model_.doc().scale) return;
  EditorDocument next = model_.doc();
  std::erase_if(next.annotations, [&](const Annotation& x) { return x.id == creating->id; });
  model_.setDoc(next);
  // The selection would otherwise name an annotation that is gone.
  model_.setSelection(std::nullopt);
}

// A rectangle dragged past its opposite edge can have a negative size: origin (10, 10) with size
// (-4, -6) becomes origin (6, 4) with size (4, 6).
void EditorCanvas::normalizeDocument() {
  EditorDocument next = model_.doc();
  for (Annotation& a : next.annotations)
    if (auto rect = kindRect(a.kind)) a.kind = withRect(a.kind, rect->normalized());
  // A crop under 2 pixels on either side is dropped, which brings back the whole image.
  if (next.crop && (next.crop->width() < 2 || next.crop->height() < 2)) next.crop.reset();
  if (!(next == model_.doc())) model_.setDoc(next);
}

}  // namespace orvixel
