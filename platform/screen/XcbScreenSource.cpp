#include "platform/screen/XcbScreenSource.h"

#include "platform/screen/X11Connection.h"
#include "platform/screen/XcbProperty.h"
#include "platform/screen/XcbRedirects.h"
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/composite.h>
#include <xcb/randr.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <thread>

namespace orvixel {

using namespace xcb;

namespace {

// One of our windows being hidden, and what a compositing manager has drawn since.
struct HiddenWindow {
  HiddenWindow(const Connection& x, const QRegion& area) : area(area), frame(x, area) {}
  const std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  const QRegion area;
  std::mutex mutex;  // one waiting grab at a time
  FrameWait frame;
  bool redrawn = false;
};

}  // namespace

struct XcbScreenSource::Impl {
  std::unique_ptr<Connection> x;       // requests, from any thread
  std::unique_ptr<Connection> events;  // notifications, read on the main thread
  std::unique_ptr<Redirects> redirects;
  QSocketNotifier* notifier = nullptr;
  bool screensPending = false;
  std::mutex scaleMutex;
  QHash<QString, double> scales;  // device pixel ratio by output name
  std::mutex hiddenMutex;
  QHash<uint32_t, std::shared_ptr<HiddenWindow>> hidden;  // by window, while they may still show
};

namespace {

ScreenError gone() {
  return ScreenError(ScreenError::Kind::WindowGone, QStringLiteral("The window is gone."));
}

std::vector<xcb_window_t> toVector(const QList<uint32_t>& ids) {
  return std::vector<xcb_window_t>(ids.begin(), ids.end());
}

QSet<xcb_window_t> valuesOf(const QHash<xcb_window_t, xcb_window_t>& map) {
  QSet<xcb_window_t> out;
  for (auto v : map) out.insert(v);
  return out;
}

// Client-side decorations put their shadow inside the window and say how wide it is; the
// window alone is what lies inside those margins.
std::optional<QRect> contentWithoutShadow(const Connection& x, xcb_window_t client,
                                          xcb_window_t frame, int border) {
  const PropertyShape shape{XCB_ATOM_CARDINAL, 4, 4};
  auto extents = items32(reply(x.c, xcb_get_property_reply,
                               requestProperty(x.c, client, x.atoms.gtkFrameExtents, shape))
                             .get(),
                         shape);
  if (!extents) return std::nullopt;
  auto geo = reply(x.c, xcb_get_geometry_reply, xcb_get_geometry(x.c, client));
  auto at = reply(x.c, xcb_translate_coordinates_reply,
                  xcb_translate_coordinates(x.c, client, frame, 0, 0));
  if (!geo || !at) return std::nullopt;
  const auto& e = *extents;  // left, right, top, bottom
  if (e[0] + e[1] >= geo->width || e[2] + e[3] >= geo->height) return std::nullopt;
  return QRect(at->dst_x + border + int(e[0]), at->dst_y + border + int(e[2]),
               geo->width - int(e[0] + e[1]), geo->height - int(e[2] + e[3]));
}

// How long a compositing manager's drawing must have stopped before its frame counts as done,
// and the longest we wait for it (a compositor that never draws still gets its grab). The change
// may have reached it in the middle of a frame: drawing that soon after can still be the frame
// before, so the quiet is longer than one frame of a slow (software) compositor.
constexpr std::chrono::milliseconds kFrameQuiet{90};
constexpr std::chrono::milliseconds kFrameLimit{600};
// How long after one of our windows was hidden a still waits at the most for the compositing
// manager's frame without it (a busy machine can hold the compositor up that long), and how
// long a frame's drawing may last once it began (beyond that, what lies beneath keeps drawing).
constexpr std::chrono::milliseconds kRedrawLimit{1000};
constexpr std::chrono::milliseconds kRedrawBusy{300};

// Whether drawing `covered` afresh from what lies beneath gives what the screen shows there:
// never under a compositing manager (it draws a background and effects of its own), and without
// one only where the background picture or a window beneath can be read back.
bool recomposable(const Connection& x, bool composited, const QRegion& covered,
                  const std::vector<TopLevel>& tops, const QSet<xcb_window_t>& skip) {
  if (composited) return false;
  if (readBackground(x)) return true;
  QRegion bare = covered;
  for (const auto& t : tops)
    if (t.viewable && t.inputOutput && !skip.contains(t.id)) bare -= t.rect;
  return bare.isEmpty();
}

// Where `windows` lie on the screen, mapped or not (root coordinates).
QRegion areaOf(const Connection& x, const QList<uint32_t>& windows) {
  QRegion area;
  const auto frames = topLevelsOf(x, toVector(windows));
  for (xcb_window_t frame : valuesOf(frames))
    if (auto geo = reply(x.c, xcb_get_geometry_reply, xcb_get_geometry(x.c, frame)))
      area += QRect(geo->x, geo->y, geo->width + 2 * geo->border_width,
                    geo->height + 2 * geo->border_width);
  return area;
}

// Unmaps `windows` and returns once the screen shows them gone.
void takeOff(const Connection& x, bool composited, const QList<uint32_t>& windows,
             const QRegion& area) {
  if (!composited) {
    setMapped(x, windows, false);  // the server repaints what they covered before it answers
    return;
  }
  FrameWait frame(x, area);
  if (frame.watching()) {
    frame.unmap(windows);
    frame.wait(kFrameQuiet, kFrameLimit);
  } else {
    setMapped(x, windows, false);
    std::this_thread::sleep_for(kFrameLimit / 4);  // no Damage: give it a few frames' time
  }
}

// Damage on the root window over the whole screen, from when the watch was made.
class XcbShownFrameWatch : public ShownFrameWatch {
 public:
  explicit XcbShownFrameWatch(const Connection& x) : frame_(x, QRegion(x.rootRect())) {}
  bool waitUntilDrawn(const QList<uint32_t>& windows, std::chrono::milliseconds limit) override {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!frame_.awaitMapState(windows, true, end)) return false;
    if (!frame_.watching()) {
      std::this_thread::sleep_for(kFrameLimit / 4);  // no Damage: give it a few frames' time
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return frame_.wait(kFrameQuiet, std::max(left, std::chrono::milliseconds(0)));
  }

 private:
  FrameWait frame_;
};

}  // namespace

XcbScreenSource::XcbScreenSource(const char* display, QObject* parent)
    : ScreenSource(parent), d(std::make_unique<Impl>()) {
  d->x = xcb::connect(display, Role::Requests);
  if (!d->x->open()) return;
  d->events = xcb::connect(display, Role::Events);
  if (!d->events->open()) return;
  d->notifier =
      new QSocketNotifier(xcb_get_file_descriptor(d->events->c), QSocketNotifier::Read, this);
  connect(d->notifier, &QSocketNotifier::activated, this, &XcbScreenSource::drainEvents);
  d->redirects = std::make_unique<Redirects>(*d->x, x11::connection());
  d->redirects->start();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::screenAdded, this, &XcbScreenSource::updateScales);
    connect(app, &QGuiApplication::screenRemoved, this, &XcbScreenSource::updateScales);
  }
  updateScales();
}

XcbScreenSource::~XcbScreenSource() = default;

bool XcbScreenSource::available() const {
  // An X server reached through a Wayland compositor shows no other program's pixels.
  return d->x->open() && d->x->screen && qEnvironmentVariable("XDG_SESSION_TYPE") != "wayland";
}

const Connection& XcbScreenSource::requests() const {
  if (!available())
    throw ScreenError(ScreenError::Kind::Unavailable,
                      QStringLiteral("No X11 display to read the screen from."));
  return *d->x;
}

bool XcbScreenSource::usesSharedMemory() const {
  return d->x->shm;
}

void XcbScreenSource::updateScales() {
  QHash<QString, double> scales;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    for (QScreen* s : QGuiApplication::screens()) scales.insert(s->name(), s->devicePixelRatio());
  std::lock_guard lock(d->scaleMutex);
  d->scales = std::move(scales);
}

void XcbScreenSource::drainEvents() {
  if (!d->events) return;
  const auto& x = *d->events;
  while (xcb_generic_event_t* raw = xcb_poll_for_event(x.c)) {
    Reply<xcb_generic_event_t> event(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (d->redirects) d->redirects->handle(raw);
    if (type == XCB_PROPERTY_NOTIFY) {
      const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(raw);
      if (e->window != x.root) continue;
      if (e->atom == x.atoms.activeWindow) emit activeWindowChanged();
      if (e->atom == x.atoms.currentDesktop) emit currentDesktopChanged();
      if (e->atom == x.atoms.rootPixmap || e->atom == x.atoms.esetrootPixmap)
        emit backgroundChanged();
    } else if ((type == XCB_CONFIGURE_NOTIFY &&
                reinterpret_cast<xcb_configure_notify_event_t*>(raw)->window == x.root) ||
               (x.randr && (type == x.randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == x.randrFirstEvent + XCB_RANDR_NOTIFY))) {
      // One change arrives as a burst of notifications; they make one signal.
      if (d->screensPending) continue;
      d->screensPending = true;
      QTimer::singleShot(0, this, [this] {
        d->screensPending = false;
        updateScales();
        emit screensChanged();
      });
    }
  }
}

ShareableContent XcbScreenSource::content() {
  const auto& x = requests();
  ShareableContent content;
  content.displays = readDisplays(x);
  {
    std::lock_guard lock(d->scaleMutex);
    for (auto& display : content.displays) display.scale = d->scales.value(display.name, 1.0);
  }
  content.windows = readWindows(x, readTopLevels(x));
  if (auto background = readBackground(x))
    content.windows.push_back(
        {x.root, x.root, x.rootRect(), windowlayer::kDesktopBackground, 0, 1.0});
  for (const auto& w : content.windows)
    if (w.pid > 0 && !content.applications.contains(w.pid)) content.applications.push_back(w.pid);
  QMetaObject::invokeMethod(
      this, [this] { drainEvents(); }, Qt::QueuedConnection);
  if (xcb_connection_has_error(x.c))
    throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("The X11 connection was lost."));
  return content;
}

QImage XcbScreenSource::grabDisplay(const DisplayInfo& display, const QRect& region,
                                    bool withCursor, const QList<uint32_t>& leftOut) {
  const auto& x = requests();
  const QRect target = region.translated(display.frame.topLeft());
  const QRect visible = target & display.frame & x.rootRect();
  QImage image;
  if (visible == target) {
    image = grabRoot(x, target);
  } else {
    image = QImage(region.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    if (!visible.isEmpty()) {
      QPainter p(&image);
      p.drawImage(visible.topLeft() - target.topLeft(), grabRoot(x, visible));
    }
  }
  if (!leftOut.isEmpty()) {
    const auto skip = valuesOf(topLevelsOf(x, toVector(leftOut)));
    const auto tops = readTopLevels(x);
    QRegion covered;
    for (const auto& t : tops)
      if (t.viewable && skip.contains(t.id)) covered += t.rect & target;
    compose(
        x, image, target, covered, tops, [&](const TopLevel& t) { return !skip.contains(t.id); },
        true);
  }
  if (withCursor) drawCursor(x, image, target);
  dropQueuedEvents(x);
  return image;
}

std::unique_ptr<ShownFrameWatch> XcbScreenSource::watchFrames() {
  if (!available() || !compositorRunning(requests())) return nullptr;
  return std::make_unique<XcbShownFrameWatch>(requests());
}

StillGrab XcbScreenSource::grabStill(const DisplayInfo& display, const QRect& region,
                                     bool withCursor, const QList<uint32_t>& leftOut,
                                     const QList<uint32_t>& justHidden) {
  const auto& x = requests();
  const QRect target = region.translated(display.frame.topLeft());
  const bool composited = (!leftOut.isEmpty() || !justHidden.isEmpty()) && compositorRunning(x);
  if (composited) waitUntilRedrawn(justHidden, target);
  if (leftOut.isEmpty()) return {grabDisplay(display, region, withCursor, leftOut), {}};
  const auto frames = topLevelsOf(x, toVector(leftOut));
  const auto skip = valuesOf(frames);
  const auto tops = readTopLevels(x);
  QRegion covered, offArea;
  QList<uint32_t> off;
  for (const auto& t : tops) {
    if (!t.viewable || !skip.contains(t.id) || !t.rect.intersects(target)) continue;
    covered += t.rect & target;
    // Unmapping a managed window would withdraw it from its window manager: only unmanaged
    // top-levels of their own come off.
    if (t.overrideRedirect && frames.value(t.id) == t.id) {
      off.push_back(t.id);
      offArea += t.rect & target;
    }
  }
  if (off.isEmpty() || recomposable(x, composited, covered, tops, skip))
    return {grabDisplay(display, region, withCursor, leftOut), {}};
  QList<uint32_t> rest = leftOut;
  for (uint32_t id : off) rest.removeAll(id);
  takeOff(x, composited, off, offArea);
  try {
    return {grabDisplay(display, region, withCursor, rest), off};
  } catch (...) {
    setMapped(x, off, true);
    throw;
  }
}

void XcbScreenSource::noteHidden(uint32_t window) {
  if (!available() || !compositorRunning(requests())) return;
  const auto& x = requests();
  auto hidden = std::make_shared<HiddenWindow>(x, areaOf(x, {window}));
  if (hidden->area.isEmpty() || !hidden->frame.watching()) return;
  hidden->frame.watchUnmapping({window});
  {
    std::lock_guard lock(d->hiddenMutex);
    d->hidden.insert(window, std::move(hidden));
  }
  // A watch left alone would pile up the server's drawing notifications.
  QTimer::singleShot(kRedrawLimit, this, &XcbScreenSource::forgetOldHidden);
}

void XcbScreenSource::forgetOldHidden() {
  std::lock_guard lock(d->hiddenMutex);
  const auto now = std::chrono::steady_clock::now();
  d->hidden.removeIf([now](auto it) { return now - it.value()->at >= kRedrawLimit; });
}

void XcbScreenSource::waitUntilRedrawn(const QList<uint32_t>& windows, const QRect& target) {
  for (uint32_t id : windows) {
    std::shared_ptr<HiddenWindow> hidden;
    {
      std::lock_guard lock(d->hiddenMutex);
      hidden = d->hidden.value(id);
    }
    if (!hidden || !hidden->area.intersects(target)) continue;
    std::lock_guard lock(hidden->mutex);
    if (!hidden->redrawn)
      hidden->redrawn = hidden->frame.wait(kFrameQuiet, kRedrawBusy, hidden->at + kRedrawLimit);
  }
}

void XcbScreenSource::putBack(const QList<uint32_t>& windows) {
  if (windows.isEmpty() || !available()) return;
  setMapped(*d->x, windows, true);
}

QImage XcbScreenSource::grabDisplayIncluding(const DisplayInfo& display,
                                             const QList<uint32_t>& windows) {
  const auto& x = requests();
  QImage image(display.frame.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QList<uint32_t> others = windows;
  const bool background = others.removeAll(x.root) > 0;
  const auto include = valuesOf(topLevelsOf(x, toVector(others)));
  compose(
      x, image, display.frame, QRegion(display.frame), readTopLevels(x),
      [&](const TopLevel& t) { return include.contains(t.id); }, background);
  return image;
}

WindowGrab XcbScreenSource::grabWindow(uint32_t id) {
  const auto& x = requests();
  const auto frames = topLevelsOf(x, {id});
  if (!frames.contains(id) || id == x.root) throw gone();
  const xcb_window_t frame = frames.value(id);
  auto attr = reply(x.c, xcb_get_window_attributes_reply, xcb_get_window_attributes(x.c, frame));
  auto geo = reply(x.c, xcb_get_geometry_reply, xcb_get_geometry(x.c, frame));
  if (!attr || !geo || attr->map_state != XCB_MAP_STATE_VIEWABLE) throw gone();
  const int border = geo->border_width;
  const QRect inner(border, border, geo->width, geo->height);  // in the window's pixmap
  const QPoint origin(geo->x, geo->y);
  QImage image;
  if (x.composite) {
    const xcb_pixmap_t pixmap = xcb_generate_id(x.c);
    if (accepted(x.c, xcb_composite_name_window_pixmap_checked(x.c, frame, pixmap))) {
      image = getImage(x, pixmap, inner, geo->depth);
      xcb_free_pixmap(x.c, pixmap);
      xcb_flush(x.c);
    }
  }
  if (image.isNull()) {
    // Without off-screen pixels the window can only be cut from the screen as it is shown.
    const QRect onScreen = inner.translated(origin) & x.rootRect();
    if (onScreen.isEmpty()) throw gone();
    image = grabRoot(x, onScreen).copy();
    return {image, onScreen};
  }
  QRect shown = inner;
  if (auto content = contentWithoutShadow(x, id, frame, border)) {
    const QRect cut = *content & inner;
    image = image.copy(cut.translated(-inner.topLeft()));
    shown = cut;
  }
  return {image, shown.translated(origin)};
}

}  // namespace orvixel
