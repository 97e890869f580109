#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>

class QMenu;

namespace orvixel {

class CameraFeed;
class FloatingPanel;

// A small floating preview of the user's camera, shown while a recording is set up and while
// it runs so that the camera picture becomes part of the recorded screen: mirrored like a
// mirror, round by default, dragged anywhere, with a context menu for its size and shape. The
// setup makes it and hands it to the workflow, which closes it when the recording ends.
// Main thread.
class CameraBubble : public QObject {
  Q_OBJECT

 public:
  // Shows the bubble with its bottom-left corner at `origin` (global points), `cameraSize` wide,
  // and starts the camera `cameraID` (empty: the default one). Without `feed`, the desktop's.
  CameraBubble(const QString& cameraID, const QPointF& origin,
               std::unique_ptr<CameraFeed> feed = {});
  ~CameraBubble() override;

  FloatingPanel* panel() const { return panel_.get(); }
  double size() const { return size_; }
  bool round() const { return round_; }
  // The bubble's size in points: `size` wide; as high for a circle, three quarters for a rectangle.
  QSizeF bubbleSize() const;
  // Where the bubble lies on screen (Qt coordinates). The panel is larger by `shadowMargin` on
  // every side when a compositing manager draws the soft shadow around it.
  QRect frame() const;
  int shadowMargin() const { return margin_; }

  // Feeds the preview from another camera (empty or unknown: the default one).
  void setDevice(const QString& cameraID);
  // A size from the menu, stored in `cameraSize` for the next bubble.
  void setSize(double size);
  void setRound(bool round);
  // Stops the camera and hides the bubble at once.
  void close();

  // The context menu of this moment: the four sizes, then the two shapes, the current ones
  // checked. The caller owns it.
  QMenu* makeMenu();

  // `cameraSize` as a width: a finite number clamped to 120…360, else 180.
  static double sizeFor(const QVariant& stored);
  static constexpr double kRectangleRadius = 14;
  static constexpr int kShadowMargin = 14;

 private:
  void applySize();

  std::unique_ptr<FloatingPanel> panel_;
  std::unique_ptr<CameraFeed> feed_;
  double size_ = 180;
  bool round_ = true;
  int margin_ = 0;
};

}  // namespace orvixel
