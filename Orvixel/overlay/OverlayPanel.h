#pragma once

#include <QPointer>
#include <QWidget>

namespace orvixel {

class OverlayView;
class SelectionOverlay;

// The borderless window of one display: always on top, bypassing the window manager so that it
// covers panels and docks, and never activated; keys reach it through the overlay's keyboard
// grab. It is translucent where a compositing manager shows translucency; elsewhere it is
// opaque and its view paints a picture of the display, which the server also copies faster. Every
// key press is offered to a running inline annotation before it reaches the focused widget.
class OverlayPanel : public QWidget {
  Q_OBJECT

 public:
  OverlayPanel(SelectionOverlay* overlay, bool translucent);

  OverlayView* view() const { return view_; }
  // Whether the server has shown the window since it was last ordered in; paints before that
  // would be repeated by the exposure.
  bool exposedSinceShown() const { return exposed_; }
  SelectionOverlay* overlay() const { return overlay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<SelectionOverlay> overlay_;
  OverlayView* view_ = nullptr;
  bool exposed_ = false;
};

}  // namespace orvixel
