/*
 * Paints the model's document with its editing overlay, and turns keys into calls on the model.
 * Three spaces meet here: document pixels, view points (document pixels less the canvas origin,
 * divided by the scale) and widget pixels (view points times the magnification). The canvas
 * rectangle gives the origin for painting and for every mapping, so the widget must be fitted
 * again whenever that rectangle or the zoom changes.
 */
#include "Orvixel/editor/EditorCanvas.h"

#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/CanvasAccessible.h"
#include "Orvixel/editor/CanvasGeometry.h"
#include "Orvixel/editor/CanvasTextView.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvixel {

// fixedZoom_ is declared after zoom_ and is not yet constructed when zoom_ is set, so only its
// address may be taken here.
EditorCanvas::EditorCanvas(EditorModel& model, const ZoomHost* zoom, QWidget* parent)
    : QWidget(parent), model_(model), zoom_(zoom ? zoom : &fixedZoom_) {
  // Must come before anyone asks for this widget's accessibility interface, or Qt would settle on
  // a general one.
  installCanvasAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  sizeToFit();
}

EditorCanvas::~EditorCanvas() = default;

double EditorCanvas::screenUnit() const {
  // At scale 2 and magnification 0.5 one screen point is 4 document pixels. The floor of 0.01
  // keeps a zero magnification from dividing by zero.
  return model_.doc().scale / std::max(zoom_->magnification(), 0.01);
}

QRectF EditorCanvas::canvasRect() const {
  const EditorDocument& doc = model_.doc();
  // The crop tool shows the image without its backdrop or present crop, so that the crop can be
  // widened again.
  if (model_.tool() == Tool::crop) return {0, 0, doc.pixelSize.width(), doc.pixelSize.height()};
  return backdropCanvasRect(doc, model_.base(), model_.effects(), true).canvas;
}

void EditorCanvas::sizeToFit() {
  const QRectF r = widgetRect(canvasRect());
  // Rounded up so that a partial last pixel isn't cut off: 400.5 becomes 401.
  const QSize size(int(std::ceil(r.width())), int(std::ceil(r.height())));
  if (size != this->size()) resize(size);
  // Needed even when the size stays the same, as the document may have changed within it.
  update();
}

QRectF EditorCanvas::viewRect(const QRectF& documentRect) const {
  const QRectF r = canvasRect();
  const double scale = model_.doc().scale;
  return {(documentRect.x() - r.left()) / scale, (documentRect.y() - r.top()) / scale,
          documentRect.width() / scale, documentRect.height() / scale};
}

QRectF EditorCanvas::widgetRect(const QRectF& documentRect) const {
  const QRectF v = viewRect(documentRect);
  const double m = std::max(zoom_->magnification(), 0.01);
  return {v.x() * m, v.y() * m, v.width() * m, v.height() * m};
}

QPointF EditorCanvas::documentPoint(const QPointF& widgetPoint) const {
  const double m = std::max(zoom_->magnification(), 0.01);
  // Undoes widgetRect. With the canvas left at -20, scale 2 and magnification 1.5, document x 100
  // is 60 in view points and 90 in the widget; back again, 90 / 1.5 × 2 - 20 = 100.
  return canvasRect().topLeft() + widgetPoint / m * model_.doc().scale;
}

std::optional<QUuid> EditorCanvas::hitTest(const QPointF& documentPoint) const {
  // The slack is never under 8 view points and grows when zoomed out: at scale 2 it is 16 pixels
  // at magnification 2, but 32 at 0.5.
  const double tolerance = std::max(8 * model_.doc().scale, 8 * screenUnit());
  return hitAnnotation(model_.doc(), documentPoint, tolerance);
}

void EditorCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = canvasRect();
  const double zoom = std::max(zoom_->magnification(), 0.01) / model_.doc().scale;
  // Qt applies the later transform first: points are moved to the canvas origin, then scaled. From
  // here on all drawing is in document pixels.
  painter.scale(zoom, zoom);
  painter.translate(-r.left(), -r.top());
  std::optional<QUuid> skip;
  // The text being edited is left out, since the field laid over it already shows it.
  if (editingText_) skip = editingText_->id;
  drawDocument(model_.doc(), model_.base(), painter, model_.effects(), skip,
               model_.tool() != Tool::crop);
  drawOverlay(painter);
}

void EditorCanvas::drawOverlay(QPainter& painter) const {
  const double w = screenUnit();
  const QColor accent = palette().color(QPalette::Highlight);
  const EditorDocument& doc = model_.doc();
  if (model_.tool() == Tool::crop) {
    const QRectF image(0, 0, doc.pixelSize.width(), doc.pixelSize.height());
    const QRectF crop = doc.crop.value_or(image);
    QPainterPath dim;
    // With odd-even fill the crop, covered by both rectangles, stays clear and only the image
    // around it is dimmed. Without a crop the two coincide and nothing is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(image);
    dim.addRect(crop);
    painter.fillPath(dim, QColor(0, 0, 0, 128));
    painter.setPen(QPen(Qt::white, w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(crop);
    const auto handles = handlePoints(crop);
    drawHandles(painter, {handles.begin(), handles.end()});
    return;
  }
  if (!model_.selection()) return;
  const Annotation* selected = doc.annotationWithID(*model_.selection());
  // The selection is only an id and may name an annotation the document doesn't hold.
  if (!selected) return;
  QPen dashed(accent, w);
  dashed.setDashPattern({4, 3});  // in units of the pen width: w × 4 on, w × 3 off
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  // The frame stands off by 2 screen points at any zoom, because w is one screen point in document
  // pixels.
  painter.drawRect(annotationBounds(*selected, doc.scale).adjusted(-2 * w, -2 * w, 2 * w, 2 * w));
  drawHandles(painter, annotationHandles(*selected));
}

void EditorCanvas::drawHandles(QPainter& painter, const std::vector<QPointF>& points) const {
  const double d = 8 * screenUnit();
  painter.setPen(QPen(palette().color(QPalette::Highlight), d / 6));
  painter.setBrush(Qt::white);
  for (const QPointF& p : points) painter.drawEllipse(p, d / 2, d / 2);
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
  // An ignored event goes on to the parent widget, so keys not used here still reach the host.
  if (!handleKey(event)) event->ignore();
  // A key can switch the tool or change the document, and with it the canvas rectangle.
  sizeToFit();
}

// Ctrl stands for the command key, Alt for option and Meta for control.
bool EditorCanvas::handleKey(QKeyEvent* event) {
  const auto mods = event->modifiers();
  const double step = (mods & Qt::ShiftModifier) ? 10 : 1;
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      model_.deleteSelection();
      return true;
    case Qt::Key_Escape:
      if (model_.tool() == Tool::crop)
        model_.cancelCrop();
      else
        model_.setSelection(std::nullopt);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (model_.tool() == Tool::crop) model_.setTool(Tool::select);
      return true;
    case Qt::Key_Left:
      model_.nudgeSelection(-step, 0);
      return true;
    case Qt::Key_Right:
      model_.nudgeSelection(step, 0);
      return true;
    case Qt::Key_Up:
      model_.nudgeSelection(0, -step);
      return true;
    case Qt::Key_Down:
      model_.nudgeSelection(0, step);
      return true;
    default:
      break;
  }
  const bool command = mods & Qt::ControlModifier;
  const bool other = mods & (Qt::MetaModifier | Qt::AltModifier);
  if (event->key() == Qt::Key_D && command && !other) {
    // Only the plain letter: with Shift the command is a different one.
    if (!(mods & Qt::ShiftModifier)) model_.duplicateSelection();
    return true;
  }
  // Combinations with a command key are left to others, so that they don't pick a tool by their
  // letter.
  if (command || other || event->text().isEmpty()) return false;
  // Lower case makes the shortcuts work with Shift or Caps Lock as well.
  const QString letter = event->text().left(1).toLower();
  for (Tool tool : allTools()) {
    if (toolShortcut(tool) != letter) continue;
    model_.setTool(tool);
    return true;
  }
  return false;
}

QString EditorCanvas::accessibilityLabel() const {
  return QStringLiteral("Capture with %1 annotations").arg(model_.doc().annotations.size());
}

std::vector<EditorCanvas::AccessibleChild> EditorCanvas::accessibilityChildren() const {
  std::vector<AccessibleChild> children;
  // Each tool counts separately from 1 in document order: an arrow, a rectangle and an arrow get
  // 1, 1 and 2. Images and texts take no number. Removing an annotation renumbers the later ones
  // of its tool.
  std::map<Tool, int> ordinals;
  const EditorDocument& doc = model_.doc();
  for (const Annotation& a : doc.annotations) {
    QString label;
    if (std::holds_alternative<kind::Image>(a.kind)) {
      label = QStringLiteral("Image");
    } else if (const auto* text = std::get_if<kind::Text>(&a.kind)) {
      label = QStringLiteral("Text: '%1'").arg(text->string);
    } else {
      const Tool tool = toolForKind(a.kind);
      label = QStringLiteral("%1 %2").arg(toolLabel(tool)).arg(++ordinals[tool]);
    }
    children.push_back({label, widgetRect(annotationBounds(a, doc.scale))});
  }
  return children;
}

}  // namespace orvixel
