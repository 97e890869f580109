#pragma once

#include "platform/ui/PanelLevel.h"

#include <QList>
#include <Qt>

#include <memory>

class QRegion;
class QWidget;
class QWindow;

namespace orvixel {

// What our floating panels ask of the window system: the window flags that keep a panel of a
// level out of the way (frameless, never focused, above or below other windows), the marks its
// native window gets before it is mapped, the stacking of our windows in the order FloatingPanel
// works out, and whether translucency works. FloatingPanel is written against it; X11PanelSystem
// is the desktop's, tests install a double (tests/support/FakePanelSystem.h). Main thread.
class PanelSystem {
 public:
  virtual ~PanelSystem() = default;

  // Whether a compositing manager runs, so translucent pixels show what lies below.
  virtual bool compositorRunning() const = 0;
  // The window flags of a panel of `level`; `clickThrough` lets the mouse reach what lies below.
  virtual Qt::WindowFlags windowFlags(PanelLevel level, bool clickThrough) const = 0;
  // Called as a panel of `level` is shown, before its window is mapped.
  virtual void preparePanel(QWindow& window, PanelLevel level) = 0;
  // Puts the windows in this order, the first lowest, the last on top.
  virtual void restack(const QList<QWidget*>& bottomToTop) = 0;
  // Lets only `region` (the window's pixels) take the mouse; what lies outside it passes to the
  // windows below, however it is drawn. An empty region gives the whole window back to the mouse.
  virtual void setInputRegion(QWindow& window, const QRegion& region) = 0;
};

// The installed panel system; the X11 one unless a test installed another.
PanelSystem& panelSystem();
// Installs `next` (none: the X11 one again at the next use) and returns the previous one.
std::unique_ptr<PanelSystem> setPanelSystem(std::unique_ptr<PanelSystem> next);

}  // namespace orvixel
