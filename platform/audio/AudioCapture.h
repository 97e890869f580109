#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

struct AudioDevice {
  QString id;    // stable identifier, stored in the settings
  QString name;  // for people
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// A running capture; destroying it stops it, and no handler runs after the destructor returned.
class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
};

// Sound capture. Samples are 48 kHz stereo float, interleaved; `time` is when the first sample of
// a piece was heard, nanoseconds on the monotonic clock (the clock screen frames carry).
class AudioSystem {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  using Handler = std::function<void(const float* samples, int frames, int64_t time)>;

  virtual ~AudioSystem() = default;

  // The microphones (inputs that are not an output's monitor); empty without a sound server.
  virtual QList<AudioDevice> microphones() = 0;
  // The default input's identifier, when there is a server and one.
  virtual std::optional<QString> defaultMicrophone() = 0;

  // What the system plays, from the default output's monitor. Nothing without a server. The
  // handler runs on a thread of the capture's own.
  virtual std::unique_ptr<AudioCapture> captureSystemAudio(Handler handler) = 0;
  // The microphone `id`, else the default input. Nothing without a server or any input.
  virtual std::unique_ptr<AudioCapture> captureMicrophone(const QString& id, Handler handler) = 0;
};

// The process-wide audio system (PulseAudio), made on first use; tests install their own.
AudioSystem& audioSystem();
std::unique_ptr<AudioSystem> setAudioSystem(std::unique_ptr<AudioSystem> system);

}  // namespace orvixel
