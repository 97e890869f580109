/*
 * Stands in for the desktop under a selection overlay: it answers from public fields that a test
 * sets and records what the overlay asks of it. Frames and the pointer are in points with y up,
 * while qtGeometry and the warped points have y down. A new host starts with two displays and the
 * pointer on the left one. Changing the displays through setDisplays also tells the listeners;
 * writing to the list directly does not.
 */
#pragma once

#include "Orvixel/overlay/OverlayHost.h"

#include <QColor>

#include <stdexcept>

namespace orvixel::test {

// A desktop of displays, windows and a pointer that a test arranges at will.
class FakeOverlayHost : public OverlayHost {
 public:
  std::vector<OverlayDisplay> list;
  QPointF pointerAt{10, 10};
  QList<WindowInfo> windowList;
  bool backdropNeeded = false;
  bool grabSucceeds = true;
  bool throwOnPointer = false;
  std::optional<OverlayDisplay> underPointer;  // replaces the display found under the pointer
  int backdrops = 0;
  int grabs = 0;
  int releases = 0;
  QWindow* grabbed = nullptr;
  std::vector<QPointF> warps;

  // Two 1920 x 1080 pt displays side by side; the right one at 2x.
  static std::vector<OverlayDisplay> twoDisplays() {
    return {display(11, QRectF(0, 0, 1920, 1080), 1), display(22, QRectF(1920, 0, 1920, 1080), 2)};
  }
  static OverlayDisplay display(quint32 id, QRectF frame, double scale) {
    OverlayDisplay d;
    d.id = id;
    d.frame = frame;
    d.scale = scale;
    // Qt's y-down coordinates for displays whose tops are level with the primary's.
    d.qtGeometry = QRect(int(frame.x()), 0, int(frame.width()), int(frame.height()));
    return d;
  }

  FakeOverlayHost() { list = twoDisplays(); }

  void setDisplays(std::vector<OverlayDisplay> displays) {
    // The list is replaced before the signal, so a slot that calls displays() gets the new one.
    list = std::move(displays);
    emit displaysChanged();
  }
  // Refused grabs are not counted, so this is 0 once each successful grab has been released once.
  int activeGrabs() const { return grabs - releases; }

  std::vector<OverlayDisplay> displays() const override { return list; }
  std::optional<OverlayDisplay> displayUnderPointer() const override {
    if (underPointer) return underPointer;
    for (const auto& d : list) {
      const QRectF& f = d.frame;
      // With y up, top() is the lower edge. A display owns its left and upper edges but not its
      // right and lower ones, so x = 1920 belongs to display 22 and y = 1080 is still inside.
      if (pointerAt.x() >= f.left() && pointerAt.x() < f.right() && pointerAt.y() > f.top() &&
          pointerAt.y() <= f.bottom())
        return d;
    }
    // A pointer outside every frame, such as one at y = 0, falls back to the first display.
    if (list.empty()) return std::nullopt;
    return list.front();
  }
  QPointF pointer() const override {
    if (throwOnPointer) throw std::runtime_error("pointer unavailable");
    return pointerAt;
  }
  double primaryScreenHeight() const override { return list.empty() ? 0 : list[0].frame.height(); }
  void warpPointer(QPointF topLeftGlobal) override { warps.push_back(topLeftGlobal); }
  QList<WindowInfo> onScreenWindows() override { return windowList; }
  bool needsBackdrop() const override { return backdropNeeded; }
  QImage backdrop(const OverlayDisplay& d) override {
    ++backdrops;
    // Sized in device pixels: display 22 gives 3840 x 2160.
    QImage image(int(d.frame.width() * d.scale), int(d.frame.height() * d.scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 100, 50));
    return image;
  }
  bool grabKeyboard(QWindow* window) override {
    if (!grabSucceeds) return false;
    ++grabs;
    grabbed = window;
    return true;
  }
  void releaseKeyboard(QWindow* window) override {
    ++releases;
    if (grabbed == window) grabbed = nullptr;
  }
};

}  // namespace orvixel::test
