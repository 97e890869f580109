#pragma once

#include <QPointer>
#include <QWidget>

namespace orvixel {

class OverlayView;
class SelectionOverlay;

// The borderless window of one display: always on top, bypassing the window manager so that it
// covers panels and docks, translucent, and never activated; keys reach it through the
// overlay's keyboard grab. Every key press is offered to a running inline annotation before it
// reaches the focused widget.
class OverlayPanel : public QWidget {
  Q_OBJECT

 public:
  explicit OverlayPanel(SelectionOverlay* overlay);

  OverlayView* view() const { return view_; }
  SelectionOverlay* overlay() const { return overlay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<SelectionOverlay> overlay_;
  OverlayView* view_ = nullptr;
};

}  // namespace orvixel
