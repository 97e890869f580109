#include "platform/screen/X11ScreenStream.h"

#include "platform/screen/ScreenSource.h"
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <vector>

#include <unistd.h>

namespace orvixel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kOwnWindowsRefresh = std::chrono::milliseconds(500);
constexpr int kPointerReach = 64;  // pixels around the hot spot a drawn pointer may cover

int64_t nanos(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

ScreenError displayGone() {
  return ScreenError(ScreenError::Kind::WindowGone,
                     QStringLiteral("The display is no longer connected."));
}

ScreenError windowGone() {
  return ScreenError(ScreenError::Kind::WindowGone, QStringLiteral("The window closed."));
}

}  // namespace

// The change tracker: damage of the root window (which, with every top-level redirected, takes
// every window's drawing) on a connection of its own, and the pointer's position.
//
// With XFixes the server gathers the damage into a region of its own, handed over once per frame
// in the server's banded form: one event per frame at most, instead of one per drawn rectangle
// (a shaped window that changes its outline, or a ring, draws hundreds), each merged into the
// region here.
struct X11ScreenStream::Damage {
  std::unique_ptr<xcb::Connection> x;
  xcb_damage_damage_t damage = 0;
  xcb_xfixes_region_t region = 0;
  uint8_t firstEvent = 0;
  QPoint pointer{-1, -1};

  Damage() : x(xcb::connect(nullptr, xcb::Role::Requests)) {
    if (!x || !x->open())
      throw ScreenError(ScreenError::Kind::Unavailable, QStringLiteral("No X display."));
    const auto* ext = xcb_get_extension_data(x->c, &xcb_damage_id);
    if (ext && ext->present &&
        xcb::reply(x->c, xcb_damage_query_version_reply, xcb_damage_query_version(x->c, 1, 1))) {
      firstEvent = ext->first_event;
      damage = xcb_generate_id(x->c);
      if (x->xfixes) {
        region = xcb_generate_id(x->c);
        xcb_xfixes_create_region(x->c, region, 0, nullptr);
      }
      xcb_damage_create(
          x->c, damage, x->root,
          region ? XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY : XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
      xcb_flush(x->c);
    }
  }
  ~Damage() {
    if (damage && x->open()) {
      xcb_damage_destroy(x->c, damage);
      if (region) xcb_xfixes_destroy_region(x->c, region);
      xcb_flush(x->c);
    }
  }

  // The damage gathered by the server since the last call, which empties it.
  QRegion takeRegion() {
    xcb_damage_subtract(x->c, damage, XCB_NONE, region);
    auto reply =
        xcb::reply(x->c, xcb_xfixes_fetch_region_reply, xcb_xfixes_fetch_region(x->c, region));
    if (!reply) return {};
    const xcb_rectangle_t* r = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int n = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    std::vector<QRect> rects;
    rects.reserve(size_t(n));
    for (int i = 0; i < n; ++i) rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
    QRegion taken;
    if (banded(rects)) {
      taken.setRects(rects.data(), n);
    } else {
      for (const QRect& one : rects) taken += one;
    }
    return taken;
  }

  // Whether `rects` are in the form QRegion keeps its own (the server's regions are): rows of
  // equal height from the top down, each sorted left to right with gaps between its parts.
  static bool banded(const std::vector<QRect>& rects) {
    for (size_t i = 1; i < rects.size(); ++i) {
      const QRect &a = rects[i - 1], &b = rects[i];
      const bool sameRow = a.top() == b.top();
      if (sameRow ? a.height() != b.height() || b.left() <= a.right() + 1 : b.top() <= a.bottom())
        return false;
    }
    return true;
  }

  // What changed inside `rect` (root pixels) since the last call, in root pixels; empty when
  // nothing did. Without the Damage extension the whole rectangle counts as changed. Throws
  // ScreenError when the server went.
  QRegion changed(const QRect& rect, bool withPointer) {
    if (!x->open())
      throw ScreenError(ScreenError::Kind::Failed,
                        QStringLiteral("The X server closed the connection."));
    // Kept apart, not as one bounding box: changes far from each other (a ring, the animation
    // elsewhere) cost the conversion of their own rows only.
    QRegion any = damage == 0 ? QRegion(rect) : QRegion();
    bool notified = false;
    while (xcb::Reply<xcb_generic_event_t> event{xcb_poll_for_event(x->c)}) {
      if (damage && (event->response_type & 0x7f) == firstEvent + XCB_DAMAGE_NOTIFY) {
        notified = true;
        if (region) continue;
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
        any +=
            QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height) & rect;
      }
    }
    if (region && notified) {
      any = takeRegion() & rect;
    } else if (damage && !region) {
      xcb_damage_subtract(x->c, damage, XCB_NONE, XCB_NONE);
    }
    if (withPointer) {
      auto p = xcb::reply(x->c, xcb_query_pointer_reply, xcb_query_pointer(x->c, x->root));
      if (p) {
        const QPoint at(p->root_x, p->root_y);
        // The drawn pointer covers some pixels around its hot spot, before and after the move.
        if (at != pointer) {
          const QRect reach(-kPointerReach, -kPointerReach, 2 * kPointerReach, 2 * kPointerReach);
          any += reach.translated(at) & rect;
          any += reach.translated(pointer) & rect;
        }
        pointer = at;
      }
    }
    xcb_flush(x->c);
    return any;
  }
};

X11ScreenStream::X11ScreenStream(ScreenSource& source) : source_(source) {}

X11ScreenStream::~X11ScreenStream() {
  stop();
}

void X11ScreenStream::start(const StreamSettings& settings, FrameHandler onFrame,
                            StopHandler onStop) {
  settings_ = settings;
  settings_.fps = std::max(1, settings_.fps);
  onFrame_ = std::move(onFrame);
  onStop_ = std::move(onStop);
  const ShareableContent content = source_.content();
  const StreamTarget& target = settings_.target;
  if (target.kind == StreamTarget::Kind::window) {
    const WindowEntry* window = content.window(target.window);
    if (!window) throw windowGone();
    targetRect_ = window->frame;
  } else {
    const DisplayInfo* display = content.display(target.display);
    if (!display) throw displayGone();
    display_ = *display;
    region_ = target.kind == StreamTarget::Kind::area ? target.area
                                                      : QRect(QPoint(0, 0), display->frame.size());
    targetRect_ = region_.translated(display->frame.topLeft());
  }
  damage_ = std::make_unique<Damage>();
  refreshOwnWindows();
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void X11ScreenStream::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  damage_.reset();
}

bool X11ScreenStream::wait(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, until, [this] { return stopping_; });
}

void X11ScreenStream::refreshOwnWindows() {
  const ShareableContent content = source_.content();
  const StreamTarget& target = settings_.target;
  if (target.kind == StreamTarget::Kind::window) {
    if (!content.window(target.window)) throw windowGone();
    return;
  }
  if (!content.display(target.display)) throw displayGone();
  const int32_t self = int32_t(getpid());
  QList<uint32_t> leftOut;
  for (const WindowEntry& w : content.windows)
    if (w.pid == self && !settings_.keptWindows.contains(w.id)) leftOut << w.id;
  leftOut_ = leftOut;
}

QImage X11ScreenStream::grab() {
  const StreamTarget& target = settings_.target;
  if (target.kind == StreamTarget::Kind::window) {
    WindowGrab window = source_.grabWindow(target.window);
    targetRect_ = window.frame;
    QImage image = window.image.convertToFormat(QImage::Format_RGB32);
    if (settings_.showsCursor) xcb::drawCursor(*damage_->x, image, window.frame);
    return image;
  }
  return source_.grabDisplay(display_, region_, settings_.showsCursor, leftOut_);
}

void X11ScreenStream::run() {
  const auto interval = std::chrono::nanoseconds(1'000'000'000LL / settings_.fps);
  auto next = Clock::now();
  auto refreshed = next;
  bool first = true;
  try {
    while (wait(next)) {
      const auto tick = Clock::now();
      next += interval;
      if (next <= tick) next = tick + interval;  // a late tick is not made up for
      if (tick - refreshed >= kOwnWindowsRefresh) {
        refreshOwnWindows();
        refreshed = tick;
      }
      StreamFrame frame;
      frame.time = nanos(tick);
      const QRegion changed = damage_->changed(targetRect_, settings_.showsCursor);
      if (!changed.isEmpty() || first) {
        frame.image = grab();
        // Window targets move and resize: their whole picture counts.
        frame.changed = first || settings_.target.kind == StreamTarget::Kind::window
                            ? QRegion()
                            : changed.translated(-targetRect_.topLeft());
        frame.status = FrameStatus::complete;
        first = false;
      }
      onFrame_(std::move(frame));
    }
  } catch (const ScreenError&) {
    if (onStop_) onStop_(std::current_exception());
  }
}

std::unique_ptr<ScreenStream> makeX11ScreenStream() {
  return std::make_unique<X11ScreenStream>(screenSource());
}

}  // namespace orvixel
