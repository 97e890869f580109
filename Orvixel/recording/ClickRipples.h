#pragma once

#include "platform/input/ClickMonitor.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <memory>

namespace orvixel {

class FloatingPanel;
class RippleView;

// Marks each press of the left or right mouse button on the recorded screen with a ring that
// grows and fades at the pointer, drawn in a panel over the whole screen that every click passes
// through. Presses over our own windows are not marked. Main thread; destroying it removes the
// monitor and the panel, and rings still growing go with it.
class ClickRipples {
 public:
  using MonitorFactory = std::function<std::unique_ptr<ClickMonitor>(ClickMonitor::Handler)>;

  // `screenFrame` in global points: the area covered, where clicks are marked. The panel is shown
  // and the monitor installed at once; without `monitors`, the desktop's own.
  explicit ClickRipples(const QRectF& screenFrame, MonitorFactory monitors = {});
  ~ClickRipples();
  ClickRipples(const ClickRipples&) = delete;
  ClickRipples& operator=(const ClickRipples&) = delete;

  // The panel that holds the rings (to be kept in the recorded picture).
  FloatingPanel* panel() const { return panel_.get(); }
  const QRectF& screenFrame() const { return screenFrame_; }

  // One ring at the pointer, orange for the right button; nothing when the pointer is off the
  // covered screen.
  void showRipple(bool right);
  // The same at `point` (global points).
  void showRippleAt(const QPointF& point, bool right);
  // Rings still on the panel.
  int ringCount() const;

  // The colour of a `clickColor` name: "red", "yellow", "green" or "blue" exactly, else the
  // desktop's accent colour.
  static QColor colorForName(const QString& name);
  // The ring's radius in points from `clickSize`: a finite number clamped to 16…32, else 22.
  static double radiusFor(const QVariant& stored);

  // How a ring looks `seconds` after its click: its scale (0.35 growing to 1.25) and opacity (1
  // fading to 0) over 0.55 s with an ease-out curve; gone from the panel at 0.6 s.
  struct Look {
    double scale = 0;
    double opacity = 0;
  };
  static Look lookAt(double seconds);
  static constexpr double kGrowSeconds = 0.55;
  static constexpr double kLifeSeconds = 0.6;

 private:
  QRectF screenFrame_;
  std::unique_ptr<FloatingPanel> panel_;
  RippleView* view_ = nullptr;
  std::unique_ptr<ClickMonitor> monitor_;
};

}  // namespace orvixel
