#pragma once

#include "platform/audio/AudioCapture.h"

namespace orvixel {

// The audio system over libpulse. Each capture runs a threaded main loop of its own with one
// record stream; device queries open a short-lived connection. A missing server is an empty
// device list and no capture, never an error; the server is never started on our behalf.
class PulseAudioSystem : public AudioSystem {
 public:
  QList<AudioDevice> microphones() override;
  std::optional<QString> defaultMicrophone() override;
  std::unique_ptr<AudioCapture> captureSystemAudio(Handler handler) override;
  std::unique_ptr<AudioCapture> captureMicrophone(const QString& id, Handler handler) override;
};

}  // namespace orvixel
