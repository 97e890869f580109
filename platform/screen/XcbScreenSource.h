#pragma once

#include "platform/screen/ScreenSource.h"

#include <xcb/xcb.h>

#include <memory>

namespace orvixel {

namespace xcb {
struct Connection;
}

// The X11 screen layer over XCB: RandR monitors, the window tree with EWMH properties, MIT-SHM
// grabs of the root window (plain GetImage when shared memory is refused), XFixes for the pointer
// and Composite for single windows and for what our own windows cover.
//
// It opens a connection of its own instead of borrowing Qt's: grabs run on worker threads while
// Qt reads its connection on its own event thread, and a private connection keeps our event
// selection (root properties, RandR notifications) and our errors out of Qt's way; it also works
// under Qt's offscreen platform as long as DISPLAY names a server. Our own windows are recognised
// by the process identifier Qt stores on them (_NET_WM_PID), which a second connection sees alike.
//
// From the start it asks the server to keep the pixels of other clients' top-level windows
// off-screen (automatic Composite redirection of each root child but our own unmanaged panels),
// so the pixels beneath a window can be read back.
// Everything another client wrote (window lists, types, states, process ids, the background
// pixmap) is checked for type, format and length; protocol errors about windows that vanished
// are answered as "absent".
class XcbScreenSource : public ScreenSource {
  Q_OBJECT

 public:
  // `display` as for xcb_connect (nullptr: $DISPLAY).
  explicit XcbScreenSource(const char* display = nullptr, QObject* parent = nullptr);
  ~XcbScreenSource() override;

  bool available() const override;
  ShareableContent content() override;
  QImage grabDisplay(const DisplayInfo& display, const QRect& region, bool withCursor,
                     const QList<uint32_t>& leftOut) override;
  StillGrab grabStill(const DisplayInfo& display, const QRect& region, bool withCursor,
                      const QList<uint32_t>& leftOut, const QList<uint32_t>& justHidden) override;
  void putBack(const QList<uint32_t>& windows) override;
  void noteHidden(uint32_t window) override;
  std::unique_ptr<ShownFrameWatch> watchFrames() override;
  QImage grabDisplayIncluding(const DisplayInfo& display, const QList<uint32_t>& windows) override;
  WindowGrab grabWindow(uint32_t id) override;

  // Whether shared-memory grabs are in use (else GetImage).
  bool usesSharedMemory() const;

 private:
  // The requests connection; throws ScreenError (Unavailable) unless available().
  const xcb::Connection& requests() const;
  void drainEvents();
  void updateScales();
  // Waits for a compositing manager to draw the screen without `windows`, those of them that
  // noteHidden was told of and that lay over `target`.
  void waitUntilRedrawn(const QList<uint32_t>& windows, const QRect& target);
  void forgetOldHidden();

  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace orvixel
