#pragma once

#include "platform/ui/PanelSystem.h"

namespace orvixel {

// Panels on an X11 desktop. Panels of level Floating and above are override-redirect windows,
// kept out of the window manager's hands; it would frame them (swallowing clicks meant to pass
// through), raise them on a click and interleave them with other programs' windows. Normal panels
// are managed windows, and DesktopCover ones are normal managed windows carrying
// _NET_WM_STATE_BELOW: a utility window would be lifted to the layer of our other windows by
// window managers that stack a window group together. Every panel stays off the taskbar and the
// pager and shows on every workspace. Without an X connection nothing is marked, and translucency
// is taken to work (other window systems composite always).
class X11PanelSystem : public PanelSystem {
 public:
  bool compositorRunning() const override;
  Qt::WindowFlags windowFlags(PanelLevel level, bool clickThrough) const override;
  void preparePanel(QWindow& window, PanelLevel level) override;
  void restack(const QList<QWidget*>& bottomToTop) override;
};

}  // namespace orvixel
