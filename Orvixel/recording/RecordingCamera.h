#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvixel {

// The camera bubble as the recording setup and the workflow hold it: the setup makes it when the
// camera option is on, switches its camera, and hands it on with its answer (or closes it on a
// cancel); the workflow keeps it in the recorded picture and closes it when the recording ends.
// Main thread.
class RecordingCamera {
 public:
  virtual ~RecordingCamera() = default;
  // Feeds the bubble from the camera `deviceID` (empty: the default camera).
  virtual void setDevice(const QString& deviceID) = 0;
  // Stops the camera and hides the bubble; the owner drops it afterwards.
  virtual void close() = 0;
  // The X window of the bubble's panel, which stays visible in the recording; 0 while it has none.
  virtual uint32_t windowID() const = 0;
};

// Makes a shown bubble for a camera with its bottom-left corner at a point in global points;
// none when no bubble can be shown.
using RecordingCameraFactory =
    std::function<std::unique_ptr<RecordingCamera>(const QString& deviceID, QPointF bottomLeft)>;

}  // namespace orvixel
