#pragma once

#include "platform/screen/ScreenContent.h"
#include "platform/screen/ScreenStream.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvixel {

class ScreenSource;

// Grabs on a thread of its own at 1/fps through the screen layer (shared-memory grabs of the
// root, our own windows recomposed away; a window's own off-screen pixels for window targets).
// XDamage on a connection of its own tells changed ticks from still ones; the pointer is polled
// so that its moves count as changes when it is drawn.
class X11ScreenStream : public ScreenStream {
 public:
  explicit X11ScreenStream(ScreenSource& source);
  ~X11ScreenStream() override;

  void start(const StreamSettings& settings, FrameHandler onFrame, StopHandler onStop) override;
  void stop() override;

 private:
  struct Damage;
  void run();
  bool wait(std::chrono::steady_clock::time_point until);
  void refreshOwnWindows();
  QImage grab();

  ScreenSource& source_;
  StreamSettings settings_;
  FrameHandler onFrame_;
  StopHandler onStop_;
  std::unique_ptr<Damage> damage_;
  QList<uint32_t> leftOut_;
  DisplayInfo display_;  // display and area targets, as the recording began
  QRect region_;         // display-local pixels
  QRect targetRect_;     // root pixels of what is recorded, for telling relevant damage
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvixel
