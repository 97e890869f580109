#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace orvixel {

// What a delivered picture says about the screen: `complete` only when something in the
// recorded part changed (or the pointer moved while it is drawn) since the last picture; an
// unchanged screen gives `idle` ticks without pixels.
enum class FrameStatus { complete = 0, idle, blank, suspended, started, stopped };

struct StreamFrame {
  QImage image;  // 32-bit, the recorded part at its own pixel size; null unless complete
  FrameStatus status = FrameStatus::idle;
  // In the image's pixels, what differs from the last complete frame; empty: all of it.
  QRegion changed;
  int64_t time = 0;  // when it was taken, nanoseconds on the monotonic clock
};

struct StreamTarget {
  enum class Kind { display, area, window };
  Kind kind = Kind::display;
  uint32_t display = 0;  // display and area
  QRect area;            // area: display-local pixels
  uint32_t window = 0;   // window: follows the window where it moves
};

struct StreamSettings {
  StreamTarget target;
  int fps = 30;
  bool showsCursor = true;
  // Our own windows that stay in the picture; every other window of this process is left out
  // (what it covers shows what lies beneath it). Window targets show the one window alone.
  QList<uint32_t> keptWindows;
};

// A running capture of one display, area or window at a fixed rate. Frames and the end come on
// the stream's own thread; the handlers must not block for long (a frame that waits is late).
class ScreenStream {
 public:
  using FrameHandler = std::function<void(StreamFrame frame)>;
  // Called once when the stream ends by itself: the display or window went, or the X server.
  // The error is a ScreenError (WindowGone when the target vanished).
  using StopHandler = std::function<void(std::exception_ptr error)>;

  virtual ~ScreenStream() = default;

  // Starts delivering; throws ScreenError when the target cannot be captured.
  virtual void start(const StreamSettings& settings, FrameHandler onFrame, StopHandler onStop) = 0;
  // Stops; when it returns no handler runs any more. Safe to call twice.
  virtual void stop() = 0;
};

// The X11 stream over the process-wide screen layer.
std::unique_ptr<ScreenStream> makeX11ScreenStream();

}  // namespace orvixel
