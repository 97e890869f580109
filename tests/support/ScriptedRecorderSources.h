#pragma once

// Sources of a recorder that a test drives: a screen stream that delivers exactly the frames the
// test hands it, and a sound system whose system sound the test plays.

#include "platform/audio/AudioCapture.h"
#include "platform/screen/ScreenSource.h"
#include "platform/screen/ScreenStream.h"

#include <memory>

namespace orvixel::test {

class ScriptedStream : public ScreenStream {
 public:
  explicit ScriptedStream(std::shared_ptr<FrameHandler> sink, bool fails)
      : sink_(std::move(sink)), fails_(fails) {}
  void start(const StreamSettings&, FrameHandler onFrame, StopHandler) override {
    if (fails_) throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("no stream"));
    *sink_ = std::move(onFrame);
  }
  void stop() override { *sink_ = nullptr; }

 private:
  std::shared_ptr<FrameHandler> sink_;
  bool fails_;
};

class ScriptedAudio : public AudioSystem {
 public:
  struct Capture : AudioCapture {};
  QList<AudioDevice> microphones() override { return {}; }
  std::optional<QString> defaultMicrophone() override { return std::nullopt; }
  std::unique_ptr<AudioCapture> captureSystemAudio(Handler h) override {
    system = std::move(h);
    return std::make_unique<Capture>();
  }
  std::unique_ptr<AudioCapture> captureMicrophone(const QString&, Handler) override {
    return nullptr;  // no device: no samples, no error
  }
  Handler system;
};

}  // namespace orvixel::test
