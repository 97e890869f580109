/*
 * Turns the sound server's microphones and Qt's video inputs into the same id-and-name pairs,
 * reading the camera's byte identifier as UTF-8 text so both kinds can be stored alike.
 */
#include "Orvixel/recording/RecordingDevices.h"

#include "platform/audio/AudioCapture.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace orvixel {

QList<SetupDevice> systemMicrophones() {
  QList<SetupDevice> out;
  for (const AudioDevice& device : audioSystem().microphones())
    out.push_back({device.id, device.name});
  return out;
}

QList<SetupDevice> systemCameras() {
  QList<SetupDevice> out;
  for (const QCameraDevice& device : QMediaDevices::videoInputs())
    out.push_back({QString::fromUtf8(device.id()), device.description()});
  return out;
}

}  // namespace orvixel
