#pragma once

#include "Orvixel/editor/CanvasTextView.h"
#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/ZoomHost.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <variant>

namespace orvixel {

class EditorModel;

// The surface on which one document is edited: draws it through the renderer with the selection,
// handles and crop on top, turns mouse gestures and keys into changes of the model (one undo step
// per finished gesture), and edits texts in place. Holds no document of its own. Hosts set the
// model's onChange to sizeToFit and onEndTextEditing to endTextEditing. Main thread only.
class EditorCanvas final : public QWidget {
  Q_OBJECT

 public:
  // `zoom` must outlive the canvas; null means a fixed zoom of 1.
  explicit EditorCanvas(EditorModel& model, const ZoomHost* zoom = nullptr,
                        QWidget* parent = nullptr);
  ~EditorCanvas() override;

  EditorModel& model() const { return model_; }

  // Resizes the widget to the canvas rectangle at the current zoom and schedules a repaint.
  void sizeToFit();
  // The document rectangle shown: the whole image while cropping, else the framed canvas.
  QRectF canvasRect() const;
  // Document rectangle to view points (before magnification), and widget pixels to document.
  QRectF viewRect(const QRectF& documentRect) const;
  QPointF documentPoint(const QPointF& widgetPoint) const;
  QRectF widgetRect(const QRectF& documentRect) const;
  // One screen point in document pixels.
  double screenUnit() const;
  std::optional<QUuid> hitTest(const QPointF& documentPoint) const;

  void beginTextEditing(const QUuid& id, bool isNew);
  void endTextEditing();
  bool isEditingText() const { return editingText_.has_value(); }
  QTextEdit* textView() const;

  QString accessibilityLabel() const;
  // One label and widget rectangle per annotation, in document order.
  struct AccessibleChild {
    QString label;
    QRectF rect;
  };
  std::vector<AccessibleChild> accessibilityChildren() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Nothing on the canvas shows focus, so gaining or losing it repaints nothing.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

 private:
  struct Creating {
    QUuid id;
    QPointF start;
  };
  struct Moving {
    QUuid id;
    QPointF last;
  };
  struct Handle {
    QUuid id;
    int index;
  };
  struct CropNew {
    QPointF start;
  };
  struct CropMove {
    QPointF last;
  };
  struct CropHandle {
    int index;
  };
  using Drag =
      std::variant<std::monostate, Creating, Moving, Handle, CropNew, CropMove, CropHandle>;

  struct EditingText {
    QUuid id;
    EditorDocument before;
    bool isNew;
  };

  void press(const QPointF& p, int clickCount);
  bool grabSelectedHandle(const QPointF& p);
  void grabAnnotation(const QUuid& id, const QPointF& p);
  void pressText(const QPointF& p);
  void pressCounter(const QPointF& p);
  void pressCrop(const QPointF& p);
  void pressDrawing(const QPointF& p);
  void dragTo(const QPointF& p, Qt::KeyboardModifiers modifiers);
  void dragHandle(const Handle& handle, const QPointF& p, bool shift);
  void dragCreating(const Creating& creating, const QPointF& p, Qt::KeyboardModifiers modifiers);
  void setCrop(const QRectF& rect);
  void release();
  void replaceAnnotation(const Annotation& annotation);
  void removeTinyShape();
  void normalizeDocument();
  std::optional<int> handleUnder(const std::vector<QPointF>& handles, const QPointF& p) const;
  bool handleKey(QKeyEvent* event);

  void drawOverlay(QPainter& painter) const;
  void drawHandles(QPainter& painter, const std::vector<QPointF>& points) const;

  void fitTextView();
  void commitText(const QUuid& id, const QString& text);

  EditorModel& model_;
  const ZoomHost* zoom_;
  FixedZoom fixedZoom_;
  Drag drag_;
  std::optional<EditorDocument> dragStartDoc_;
  std::optional<QUuid> editOnClick_;
  QPointer<CanvasTextView> textView_;
  std::optional<EditingText> editingText_;
};

}  // namespace orvixel
