#pragma once

#include "Orvixel/overlay/OverlayGeometry.h"
#include "Orvixel/overlay/OverlayHost.h"
#include "Orvixel/overlay/SelectionResult.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QSinglePointEvent;

namespace orvixel {

class SelectionOverlay;

// The content of one overlay panel: covers one display, draws the dimmed screen with the clear
// selection, its border and handles, the crosshair, the live pixel size, the hovered window
// and the hint of a recording pick, and turns pointer and key input into a selection for its
// overlay. While inline annotation runs on a held selection it shows that selection and lets
// the user move it or drag its edges.
//
// Its own coordinates (every point and rectangle of its interface) are points with the origin
// at the bottom-left corner of the display and y upwards; only painting and Qt events use the
// widget's y-down coordinates.
class OverlayView : public QWidget {
  Q_OBJECT

 public:
  using ReshapeHandler = std::function<void(const QRectF& rect, bool final)>;
  struct Reshape {
    overlay::Grip grip;
    QPointF start;
    QRectF rect;
  };

  OverlayView(SelectionOverlay* overlay, QWidget* parent);

  // Prepares the view for a new selection on `display`, showing `still` below the dimming when
  // it is not null.
  void configure(SelectionMode mode, const OverlayDisplay& display, const QImage& still);
  // Recomputes the selection and the hint from the state and repaints what changed.
  void redraw();
  // The pointer is at `p`.
  void pointerMoved(QPointF p);
  // Moves the system pointer by device pixels, as the arrow keys do.
  void nudgePointer(double dx, double dy);

  // Inline annotation: the selection it works on, and the callback told of every reshaping.
  void setInlineRect(std::optional<QRectF> rect);
  const std::optional<QRectF>& inlineRect() const { return inlineRect_; }
  void setOnReshape(ReshapeHandler handler) { onReshape_ = std::move(handler); }
  const std::optional<Reshape>& reshape() const { return reshape_; }

  // Set by the overlay: the mode, the hovered window, and the end of a selection.
  void setMode(SelectionMode mode) { mode_ = mode; }
  void setWindowHighlight(std::optional<QRectF> rect) { windowHighlight_ = rect; }
  void clearDrag();
  void clearForClose();
  // Applies the pointer shape the current state calls for.
  void updateCursor();

  SelectionMode mode() const { return mode_; }
  const std::optional<OverlayDisplay>& display() const { return display_; }
  const std::optional<QPointF>& cursorPoint() const { return cursor_; }
  const std::optional<QPointF>& anchor() const { return anchor_; }
  const std::optional<QRectF>& selection() const { return selection_; }
  const std::optional<QRectF>& windowHighlight() const { return windowHighlight_; }
  const QImage& still() const { return still_; }
  bool fullCrosshair() const { return fullCrosshair_; }
  bool spaceDown() const { return spaceDown_; }
  // What the last redraw shows: the size label and the hint, when shown.
  const std::optional<QString>& sizeLabel() const { return sizeLabel_; }
  const std::optional<QRectF>& sizeLabelFrame() const { return sizeLabelFrame_; }
  const std::optional<QString>& hint() const { return hint_; }
  const std::optional<QRectF>& hintFrame() const { return hintFrame_; }

  // Conversions between view points and widget coordinates.
  QPointF toView(QPointF widgetPos) const;
  QPointF toWidget(QPointF p) const;
  QPointF eventPoint(const QSinglePointEvent* event) const;
  QRectF toWidget(const QRectF& r) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Focus changes nothing that is drawn; the default repaints the whole display.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}

 private:
  double scale() const;
  QRectF bounds() const;
  QPointF clamped(QPointF p) const;
  bool heldOpen() const;
  void updateHint();
  void updateSizeLabel();
  QRegion decorations() const;

  void areaPress(QPointF p);
  void areaDrag(QPointF p);
  void areaRelease();
  void inlinePress(QPointF p);
  void inlineDrag(QPointF p);
  void inlineRelease();
  void paintBackground(QPainter& painter, const QRegion& region) const;
  bool paintDimmedStill(QPainter& painter, const QRegion& region) const;
  void paintSelection(QPainter& painter) const;
  void paintCross(QPainter& painter) const;
  void paintLabel(QPainter& painter) const;
  void paintHint(QPainter& painter) const;

  QPointer<SelectionOverlay> overlay_;
  std::optional<OverlayDisplay> display_;
  SelectionMode mode_ = SelectionMode::area;
  std::optional<QPointF> cursor_;
  std::optional<QPointF> anchor_;
  std::optional<QRectF> selection_;
  bool spaceDown_ = false;
  bool shiftDown_ = false;
  std::optional<QPointF> lastDrag_;
  std::optional<QRectF> windowHighlight_;
  std::optional<QRectF> inlineRect_;
  ReshapeHandler onReshape_;
  std::optional<Reshape> reshape_;
  QImage still_;
  bool fullCrosshair_ = false;
  std::optional<QString> sizeLabel_;
  std::optional<QRectF> sizeLabelFrame_;
  std::optional<QString> hint_;
  std::optional<QRectF> hintFrame_;
  QRegion painted_;  // what the decorations covered at the last redraw, in widget coordinates
};

}  // namespace orvixel
