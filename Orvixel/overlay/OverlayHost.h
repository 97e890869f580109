#pragma once

#include "Orvixel/overlay/WindowInfo.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>

#include <optional>
#include <vector>

class QWindow;

namespace orvixel {

// One display as the overlay sees it.
struct OverlayDisplay {
  quint32 id = 0;    // the display identifier (0 when the display has none)
  QRectF frame;      // global points, origin bottom-left of the primary display, y up
  double scale = 1;  // device pixels per point
  QRect qtGeometry;  // where a window covering the display goes, in Qt's coordinates
  QPointer<QScreen> screen;
};

// What the selection overlay needs of the desktop: the displays, the pointer, the pickable
// windows, the keyboard grab and, where translucent windows cannot be shown, a picture of the
// screen to dim. The application uses the system host; tests use a double.
class OverlayHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~OverlayHost() override = default;

  // The displays in the platform's order.
  virtual std::vector<OverlayDisplay> displays() const = 0;
  // The display under the pointer; never absent while any display exists.
  virtual std::optional<OverlayDisplay> displayUnderPointer() const = 0;
  // The pointer in global points (y up).
  virtual QPointF pointer() const = 0;
  virtual double primaryScreenHeight() const = 0;
  // Moves the system pointer to a global point with the origin at the top-left corner of the
  // primary display and y growing downwards.
  virtual void warpPointer(QPointF topLeftGlobal) = 0;
  // The pickable windows, front to back, their frames in top-down global points.
  virtual QList<WindowInfo> onScreenWindows() = 0;

  // True when translucent windows would not show what lies below them (no compositing manager):
  // the overlay then paints a picture of the display under its dimming.
  virtual bool needsBackdrop() const = 0;
  // A picture of the display as it is now, or a null image.
  virtual QImage backdrop(const OverlayDisplay& display) = 0;

  // Sends every key press to `window` until released; false when another client holds the
  // keyboard.
  virtual bool grabKeyboard(QWindow* window) = 0;
  virtual void releaseKeyboard(QWindow* window) = 0;

 signals:
  // The set, the frames or the scales of the displays changed.
  void displaysChanged();
};

}  // namespace orvixel
