#pragma once

#include "Orvixel/overlay/OverlayHost.h"

#include <QTimer>

#include <functional>

namespace orvixel {

// The overlay's desktop on X11: displays and the pointer through the screen geometry, pointer
// warping to exact device pixels, the keyboard grab of Qt's own connection, the compositing
// manager's presence (the owner of the _NET_WM_CM_S<n> selection), and pictures of the displays
// for the case without one. Display changes reported by Qt are coalesced into one signal after
// Qt has finished updating its screen list.
class OverlaySystemHost : public OverlayHost {
  Q_OBJECT

 public:
  using WindowSource = std::function<QList<WindowInfo>()>;
  using StillSource = std::function<QImage(const OverlayDisplay&)>;

  explicit OverlaySystemHost(QObject* parent = nullptr);

  // Where the pickable windows come from (front to back); none until one is given.
  void setWindowSource(WindowSource source) { windowSource_ = std::move(source); }
  // Where pictures of the displays come from; Qt's screen grab until one is given.
  void setStillSource(StillSource source) { stillSource_ = std::move(source); }

  std::vector<OverlayDisplay> displays() const override;
  std::optional<OverlayDisplay> displayUnderPointer() const override;
  QPointF pointer() const override;
  double primaryScreenHeight() const override;
  void warpPointer(QPointF topLeftGlobal) override;
  QList<WindowInfo> onScreenWindows() override;
  bool needsBackdrop() const override;
  QImage backdrop(const OverlayDisplay& display) override;
  bool grabKeyboard(QWindow* window) override;
  void releaseKeyboard(QWindow* window) override;

  static OverlayDisplay describe(QScreen* screen);

 private:
  void watch(QScreen* screen);

  WindowSource windowSource_;
  StillSource stillSource_;
  QTimer changed_;
};

}  // namespace orvixel
