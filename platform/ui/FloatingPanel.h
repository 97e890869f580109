#pragma once

#include "platform/ui/PanelLevel.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace orvixel {

// A panel that floats over other windows without ever taking focus or activating the program:
// frameless, no taskbar entry, shown on every workspace, stacked at its level (see PanelLevel)
// relative to our other panels. What that takes of the window system goes through PanelSystem
// (X11PanelSystem on the X11 desktop).
//
// Every time a panel is ordered front (or mapped), all visible panels are restacked in level
// order, together with our other windows kept out of the window manager's hands (counted at
// Overlay level) and menus (on top). With a compositing manager the panel is translucent (the
// content paints its own background); without one, translucent pixels would show black, so the
// panel is opaque and shaped to its rounded outline instead (see setCornerRadius).
class FloatingPanel : public QWidget {
  Q_OBJECT

 public:
  explicit FloatingPanel(PanelLevel level, QWidget* parent = nullptr);
  ~FloatingPanel() override;

  PanelLevel level() const { return level_; }
  void setLevel(PanelLevel level);

  // Mouse events pass through to whatever lies below while on.
  void setClickThrough(bool on);
  bool isClickThrough() const { return clickThrough_; }

  // Only `region` (panel coordinates) takes the mouse; clicks elsewhere on the panel reach what
  // lies below, as they would where nothing is drawn. Empty: the whole panel (the default).
  void setInputRegion(const QRegion& region);

  // The outline used for the shaped fallback (no compositor); 0 keeps the full rectangle.
  void setCornerRadius(qreal radius);
  qreal cornerRadius() const { return cornerRadius_; }

  // Replaces the panel's content with `content` (deleting the previous one), laid out to fill it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // Shows the panel (or raises it) without activating the program, then restacks our panels.
  void orderFront();
  // Hides the panel.
  void orderOut();

  // Whether a compositing manager runs on the display (translucency works), as the panel system
  // answers it.
  static bool compositorRunning();
  // Our visible panels from bottom to top, as they are stacked after the last restack.
  static QList<FloatingPanel*> stackingOrder();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFlags();
  void applyShape();
  void applyInputRegion();
  static void restackAll();

  PanelLevel level_;
  bool clickThrough_ = false;
  qreal cornerRadius_ = 0;
  QRegion inputRegion_;
  quint64 frontSerial_ = 0;
  QPointer<QWidget> content_;
  QPointer<QWindow> filteredWindow_;
};

}  // namespace orvixel
