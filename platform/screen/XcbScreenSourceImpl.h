#pragma once

// Internals shared by the X11 screen layer's sources; not for use outside platform/screen.

#include "platform/screen/ScreenContent.h"
#include "platform/screen/XcbReply.h"
#include "platform/screen/XcbShmPool.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSet>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace orvixel::xcb {

struct Atoms {
  xcb_atom_t clientList, wmPid, wmWindowType, typeDesktop, typeDock, wmState, stateAbove,
      stateBelow, stateHidden, opacity, icccmState, rootPixmap, esetrootPixmap, activeWindow,
      currentDesktop, gtkFrameExtents;
};

// One child of the root window, as the server stacks them (bottom first).
struct TopLevel {
  xcb_window_t id = 0;
  QRect rect;  // outer rectangle, border included, root coordinates
  uint16_t border = 0;
  uint8_t depth = 0;
  bool viewable = false;
  bool overrideRedirect = false;
  bool inputOutput = false;
};

struct Background {
  xcb_pixmap_t pixmap = 0;
  QRect rect;
};

struct Connection {
  std::shared_ptr<xcb_connection_t> hold;
  std::string display;  // as given to xcb_connect ("" for $DISPLAY)
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = 0;
  Atoms atoms{};
  bool shm = false;
  bool composite = false;
  bool xfixes = false;
  bool randr = false;  // 1.5 or later: monitors
  uint8_t randrFirstEvent = 0;
  xcb_atom_t compositorSelection = XCB_ATOM_NONE;  // _NET_WM_CM_S<screen>
  std::shared_ptr<ShmPool> pool;

  QRect rootRect() const {
    return screen ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : QRect();
  }
  bool open() const { return c && !xcb_connection_has_error(c); }
};

// Requests (and their replies) travel on one connection, notifications on another, so a worker
// waiting for a large reply never competes with the main thread reading events.
enum class Role { Requests, Events };

// Opens a connection and interns the atoms; for requests it sets up shared memory, Composite
// and XFixes, for events it selects the root's property and RandR notifications.
std::unique_ptr<Connection> connect(const char* display, Role role);
// Drops what piled up on a requests connection (errors of requests without replies).
void dropQueuedEvents(const Connection& x);

std::vector<TopLevel> readTopLevels(const Connection& x);
// For each window in `windows`, the root child that holds it (absent when it is gone).
QHash<xcb_window_t, xcb_window_t> topLevelsOf(const Connection& x,
                                              const std::vector<xcb_window_t>& windows);
std::optional<Background> readBackground(const Connection& x);
QList<DisplayInfo> readDisplays(const Connection& x);
QList<WindowEntry> readWindows(const Connection& x, const std::vector<TopLevel>& tops);

// Pixels of `rect` of a drawable (a window pixmap, the root, a background pixmap) in 32-bit
// pixels, without copying them; empty when the drawable is gone or the rectangle is outside it.
QImage getImage(const Connection& x, xcb_drawable_t drawable, const QRect& rect, uint8_t depth);
// Root pixels by shared memory, else GetImage. Throws ScreenError.
QImage grabRoot(const Connection& x, const QRect& rect);

// Paints `covered` (root coordinates) of `image`, which shows `target`, afresh: the background
// picture when `withBackground` (black otherwise), then every viewable top-level for which `use`
// is true, bottom to top, from its off-screen pixels. Returns false when some window's pixels
// could not be read; that part keeps what it showed.
bool compose(const Connection& x, QImage& image, const QRect& target, const QRegion& covered,
             const std::vector<TopLevel>& tops, const std::function<bool(const TopLevel&)>& use,
             bool withBackground);
void drawCursor(const Connection& x, QImage& image, const QRect& target);

// Whether a compositing manager draws the screen (it owns the screen's _NET_WM_CM_S selection).
bool compositorRunning(const Connection& x);

// Maps or unmaps each of `windows` (unmanaged top-levels: no window manager takes part).
void setMapped(const Connection& x, const QList<uint32_t>& windows, bool mapped);

// Takes windows off the screen and waits for what a compositing manager draws next over an area
// of it, through Damage on the root window: the screen shows them gone once such a frame is
// complete. Its own connection keeps the notifications away from the shared requests connection
// (where concurrent grabs drop what piles up), and puts the unmapping in the same request stream,
// so drawing from before the change is told apart by its sequence number.
class FrameWait {
 public:
  // Starts watching `area` (root coordinates).
  FrameWait(const Connection& x, const QRegion& area);
  ~FrameWait();
  FrameWait(const FrameWait&) = delete;
  FrameWait& operator=(const FrameWait&) = delete;

  // Whether the server tells us about drawing (else the unmapping is the caller's).
  bool watching() const { return damage_ != 0; }
  // Unmaps `windows` (unmanaged top-levels); drawing from now on counts.
  void unmap(const QList<uint32_t>& windows);
  // Follows `windows` as another connection unmaps (or destroys) them: drawing counts from when
  // the server has taken the last of them off, which may be now or later.
  void watchUnmapping(const QList<uint32_t>& windows);
  // Returns once the server shows all of `windows` (mapped or unmapped by another connection)
  // viewable, or none of them when `viewable` is false; false at `deadline`. Drawing from then
  // on counts.
  bool awaitMapState(const QList<uint32_t>& windows, bool viewable,
                     std::chrono::steady_clock::time_point deadline);
  // Returns once a frame over the area has been drawn and the drawing has gone quiet for
  // `quiet`, or at `limit` at the latest; true when a frame was seen.
  bool wait(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  // The same, with the drawing's end also taken after `busy` from when it was first seen (what
  // lies beneath may keep drawing), and with a `deadline` for the first frame.
  bool wait(std::chrono::milliseconds quiet, std::chrono::milliseconds busy,
            std::chrono::steady_clock::time_point deadline);

 private:
  // Takes a window of `pending_` off on its unmapping or destruction.
  void noteGone(const xcb_generic_event_t* event);

  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c_;
  uint32_t damage_ = 0;
  uint32_t changedAt_ = 0;  // sequence number of the last unmapping
  QSet<uint32_t> pending_;  // watched windows not yet unmapped: no drawing counts before
  QRegion area_;
};

}  // namespace orvixel::xcb
