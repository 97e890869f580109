#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace orvixel {

class RecordingSetupModel;
class SetupHUD;

// The setup's full-screen view of one display: everything outside the area dimmed, the area
// outlined with a dashed line and eight round handles, and the options panel beside or inside
// it. The user moves the area, resizes it by an edge or a corner, or draws a new one; Return
// records a video, Alt+Return a GIF, Escape or the right button cancels, Ctrl+F switches to the
// whole display and back.
//
// Geometry follows the model: points from the display's bottom-left corner, y up; only the
// painting and the mouse convert to the widget's own y-down coordinates. Where no compositing
// manager shows translucency, `backdrop` (a picture of the display) is painted under the dimming.
class SetupView : public QWidget {
  Q_OBJECT

 public:
  struct Move {
    QPointF last;
  };
  struct Resize {
    bool left = false, right = false, top = false, bottom = false;
  };
  struct Draw {
    QPointF start;
  };
  using Drag = std::variant<Move, Resize, Draw>;

  SetupView(RecordingSetupModel& model, QImage backdrop, QWidget* parent = nullptr);
  ~SetupView() override;

  RecordingSetupModel& model() const { return model_; }
  SetupHUD* hud() const { return hud_; }
  std::optional<QPointF> hudOrigin() const { return hudOrigin_; }

  // Where the options panel of size `hud` goes for the area `area` in a view of size `view`, all
  // in y-up points: inside the area when it has 32 points to spare each way, else below it, else
  // above it, else centred; x kept 8 points from the sides.
  static QPointF placeHUD(const QRectF& area, const QSizeF& hud, const QSizeF& view);
  // The handle points of an area in hit-test order, with the edges each one moves.
  static std::array<std::pair<QPointF, Resize>, 8> handles(const QRectF& area);

  // Redraws the area and puts the options panel in place (after every change of the area).
  void updateLayers();
  // Moves the options panel by an offset (y-up points), kept inside the view; it stays there
  // from then on.
  void offsetHUD(QSizeF offset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointF toModel(const QPointF& widgetPoint) const;
  QRectF toWidget(const QRectF& modelRect) const;
  void dragTo(QPointF p);
  // Puts the options panel's bottom-left corner at `origin` (y-up points).
  void placeHUDAt(QPointF origin);
  void updateCursor(const QPointF& p);
  QSizeF viewSize() const;

  RecordingSetupModel& model_;
  QImage backdrop_;
  SetupHUD* hud_ = nullptr;
  std::optional<Drag> drag_;
  std::optional<QPointF> hudOrigin_;
  QPointF placedOrigin_;
};

}  // namespace orvixel
