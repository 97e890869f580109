#pragma once

#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/ZoomHost.h"

#include <QPointer>
#include <QScrollArea>

namespace orvixel {

class EditorCanvas;

// The scroll area around an editor's canvas, which it magnifies from 5 % to 800 % and keeps in
// the middle while smaller than the visible area. It carries out the model's zoom commands
// (installing the model's change, end-of-text and zoom handlers once, at creation) and, while in
// fit mode, fits the canvas to the window at every resize. A pinch on a touchpad or Ctrl+wheel
// magnifies too and ends fit mode; only the fit command starts it again. The model's
// magnification mirrors the area's for the readout, and changes at the end of a pinch, not
// during it. Main thread.
class CanvasScrollView final : public QScrollArea, public ZoomHost {
  Q_OBJECT

 public:
  static constexpr double kMinimumMagnification = 0.05;
  static constexpr double kMaximumMagnification = 8;
  static constexpr double kZoomStep = 1.25;
  static constexpr double kFitMargin = 0.95;

  explicit CanvasScrollView(EditorModel& model, QWidget* parent = nullptr);
  ~CanvasScrollView() override;

  double magnification() const override { return magnification_; }
  bool fitting() const { return fitting_; }
  EditorCanvas* canvas() const { return canvas_; }

  // The magnification a command leads to from `current`, for a canvas of `canvas` points (at
  // 100 %) in a visible area of `visible` points.
  static double zoomedMagnification(EditorModel::ZoomCommand command, double current,
                                    const QSizeF& canvas, const QSizeF& visible);

  void applyZoom(EditorModel::ZoomCommand command);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sets the magnification within its limits, keeping the visible centre where it was.
  void setMagnification(double magnification);
  QSizeF canvasPoints() const;
  bool handleGesture(QEvent* event);

  EditorModel& model_;
  EditorCanvas* canvas_ = nullptr;
  double magnification_ = 1;
  bool fitting_ = true;
  bool pinching_ = false;
};

}  // namespace orvixel
