#pragma once

#include "platform/ui/PanelSystem.h"

namespace orvixel {

// Panels on an X11 desktop. Panels of level Floating and above are override-redirect windows,
// kept out of the window manager's hands; it would frame them (swallowing clicks meant to pass
// through), raise them on a click and interleave them with other programs' windows. Normal panels
// are managed utility windows, and DesktopCover ones carry _NET_WM_STATE_BELOW in a window group
// of their own: window managers that stack a group together would otherwise lift the cover to
// the layer of our ordinary windows. Every panel stays off the taskbar and the pager and shows on
// every workspace. A panel's input region is its window's input shape (the SHAPE extension).
// Without an X connection nothing is marked, and translucency is taken to work (other window
// systems composite always).
class X11PanelSystem : public PanelSystem {
 public:
  bool compositorRunning() const override;
  Qt::WindowFlags windowFlags(PanelLevel level, bool clickThrough) const override;
  void preparePanel(QWindow& window, PanelLevel level) override;
  void restack(const QList<QWidget*>& bottomToTop) override;
  void setInputRegion(QWindow& window, const QRegion& region) override;
};

}  // namespace orvixel
