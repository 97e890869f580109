#pragma once

#include "platform/core/Error.h"
#include "platform/screen/ScreenContent.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <memory>

namespace orvixel {

// A failed read of screen content. `WindowGone` means the window (or display) vanished while it
// was being read: to the caller that is the same as never having found it.
class ScreenError : public Error {
 public:
  enum class Kind { Failed, WindowGone, Unavailable };
  ScreenError(Kind kind, QString description) : Error(std::move(description)), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A single still (see ScreenSource::grabStill) and the windows taken off the screen for it.
struct StillGrab {
  QImage image;
  QList<uint32_t> takenOff;  // unmapped now; the caller puts back those still meant to show
};

struct WindowGrab {
  QImage image;  // the window alone; transparent where the window is
  QRect frame;   // pixels, root coordinates, of what the image shows
};

// Watches what a compositing manager draws from the moment it is made, so windows shown after
// that can be waited for until they are really on the screen.
class ShownFrameWatch {
 public:
  virtual ~ShownFrameWatch() = default;
  // Returns once all of `windows` are viewable and a frame the compositing manager drew after
  // that has gone quiet, or at `limit` at the latest; true when such a frame was seen. Blocks:
  // call it from background work, one call at a time.
  virtual bool waitUntilDrawn(const QList<uint32_t>& windows, std::chrono::milliseconds limit) = 0;
};

// The screen-content layer: the shareable displays and windows, and their pixels.
//
// The capture calls (content and the grabs) are safe to call from any thread, concurrently; the
// signals are emitted on the thread that owns the object (the main thread).
class ScreenSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ScreenSource() override = default;

  // Whether screen content can be read at all; the stand-in for a capture permission. Never
  // prompts.
  virtual bool available() const = 0;

  // The current displays, on-screen windows (front to back) and their owners. Throws
  // ScreenError.
  virtual ShareableContent content() = 0;

  // The pixels of `region` (display-local pixels) of `display`, exactly region.size(); what lies
  // outside the display is black. The windows named in `leftOut` do not appear: what they cover
  // shows what lies beneath them. With `withCursor` the pointer is drawn in. Throws ScreenError.
  virtual QImage grabDisplay(const DisplayInfo& display, const QRect& region, bool withCursor,
                             const QList<uint32_t>& leftOut) = 0;

  // The same pixels as grabDisplay for one still picture: where redrawing what the windows in
  // `leftOut` cover cannot give what the screen would show without them (a compositing manager
  // draws the screen, or nothing beneath them can be read back), those that can be are taken off
  // the screen for the grab instead, and are listed in the result. The caller puts them back with
  // putBack(), at once: they stay off screen until then, also when the grab throws. `justHidden`
  // names windows hidden a moment ago (see noteHidden), which a compositing manager may still
  // show: the grab waits for its first frame without them. Never for repeated grabs (frames of a
  // movie, a scrolling series): those would flicker. Throws ScreenError.
  virtual StillGrab grabStill(const DisplayInfo& display, const QRect& region, bool withCursor,
                              const QList<uint32_t>& leftOut,
                              const QList<uint32_t>& justHidden) = 0;
  // Shows windows that grabStill took off the screen again.
  virtual void putBack(const QList<uint32_t>& windows) = 0;
  // Tells that one of the program's own windows is being hidden, as it happens (main thread):
  // from then on the source follows what a compositing manager draws without it, so that a
  // still naming it in `justHidden` waits no longer than that drawing takes.
  virtual void noteHidden(uint32_t window) { (void)window; }

  // A watch to make just before windows are shown. None when no compositing manager draws the
  // screen: the server then draws a window as it maps it, and nothing needs waiting for.
  virtual std::unique_ptr<ShownFrameWatch> watchFrames() { return nullptr; }

  // The whole of `display` showing only `windows` (ids from content(), any order; they are
  // stacked as they are on screen) over black. Throws ScreenError.
  virtual QImage grabDisplayIncluding(const DisplayInfo& display,
                                      const QList<uint32_t>& windows) = 0;

  // One window alone, independent of what lies around or above it, without shadow. Throws
  // ScreenError (WindowGone when it is no longer on screen).
  virtual WindowGrab grabWindow(uint32_t id) = 0;

 signals:
  void screensChanged();         // a display was added, removed, moved or resized
  void activeWindowChanged();    // another window (of any program) became the active one
  void currentDesktopChanged();  // the user switched to another workspace
  void backgroundChanged();      // the root window's background picture was replaced
};

// The process-wide source, made on first use (on the main thread): the X11 one.
ScreenSource& screenSource();
// Installs the process-wide source (tests install a fake) and returns the previous one.
std::unique_ptr<ScreenSource> setScreenSource(std::unique_ptr<ScreenSource> source);

}  // namespace orvixel
