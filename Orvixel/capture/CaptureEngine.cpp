/*
 * Turns requests for a display, a frame or a window into grabs on a worker thread, after working
 * out which of our own windows the picture must leave out. Display grabs work from the cached
 * content_ and refetch it when the display is missing from it or isStale finds that it doesn't fit
 * our windows; window grabs read the content anew. A refresh replaces the cache if the read
 * succeeds, then renews the wallpaper snapshots from it. The engine can be destroyed while a
 * coroutine waits, so content_ is written only after a look at a copy of alive_.
 */
#include "Orvixel/capture/CaptureEngine.h"

#include "Orvixel/capture/Wallpaper.h"
#include "platform/core/Tasks.h"
#include "platform/log/Loggers.h"
#include "platform/screen/ScreenSource.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <unistd.h>
#include <cmath>

namespace orvixel {
namespace {

// Desktop windows draw the icons; only what lies below them is the bare desktop.
constexpr int kIconLayer = windowlayer::kDesktop;

// Display-local points to device pixels. The origin comes from the normalized rect, so one dragged
// leftwards works too: x 110 with width -100 starts at 10, which is pixel 20 at scale 2. Halves
// round away from zero, so 10.25 at scale 2 gives 21.
QRect pixelRegion(const QRectF& points, double scale) {
  const QSize size = pixelSizeOfRect(points, scale);
  const QRectF n = points.normalized();
  return QRect(int(std::lround(n.x() * scale)), int(std::lround(n.y() * scale)), size.width(),
               size.height());
}

// Work handed to runInBackground is always a named lambda, never a temporary written inside the
// co_await expression: GCC 12 destroys such a temporary twice once the coroutine suspends.

// Puts back what a still grab took off the screen, unless the program hid it meanwhile.
void putBackShown(ScreenSource& source, const QList<uint32_t>& takenOff,
                  const QList<OwnWindow>& own) {
  // `own` has to be read after the grab: a window hidden while it ran is no longer visible there
  // and so stays off the screen.
  QList<uint32_t> shown;
  for (const auto& w : own)
    if (w.visible && fitsWindowNumber(w.number) && takenOff.contains(uint32_t(w.number)))
      shown.push_back(uint32_t(w.number));
  source.putBack(shown);
}

}  // namespace

CaptureEngine::CaptureEngine(QObject* parent)
    : CaptureEngine(screenSource(), currentOwnWindows, parent) {}

CaptureEngine::CaptureEngine(ScreenSource& source, OwnWindowList ownWindows, QObject* parent)
    : QObject(parent), source_(source), ownWindows_(std::move(ownWindows)) {
  watchOwnWindowsHiding();
  onOwnWindowHidden(this, [this](qint64 number) {
    // The number is checked before it is narrowed, since a cut-off 64-bit value could name a
    // different window.
    if (fitsWindowNumber(number)) source_.noteHidden(uint32_t(number));
  });
}

CaptureEngine::~CaptureEngine() {
  *alive_ = false;
  for (const auto& c : observers_) disconnect(c);
}

// The observers' tasks hold the engine weakly: a refresh is skipped once it is gone, while the
// wait and the marking still happen.
QCoro::Task<> refreshIfAlive(QPointer<CaptureEngine> engine) {
  if (engine) co_await engine->refreshShareableContent();
}

// The first refresh brings the new screens in at once. The snapshots are dropped only after the
// wait, so the second refresh has to take them again from the settled layout.
QCoro::Task<> afterScreensChanged(QPointer<CaptureEngine> engine, std::chrono::milliseconds wait) {
  co_await refreshIfAlive(engine);
  co_await sleepFor(wait);
  Wallpaper::invalidateSnapshots();
  co_await refreshIfAlive(engine);
}

void CaptureEngine::start() {
  QPointer<CaptureEngine> self(this);
  // screenChangeWait_ is read when the signal arrives, so a value set after start() still counts.
  observers_ << connect(&source_, &ScreenSource::screensChanged, this,
                        [self, this] { detach(afterScreensChanged(self, screenChangeWait_)); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    observers_ << connect(app, &QGuiApplication::focusWindowChanged, this, [self](QWindow* w) {
      // A null window means that the focus left our windows; only gaining it refreshes.
      if (w) detach(refreshIfAlive(self));
    });
  observers_ << connect(&source_, &ScreenSource::activeWindowChanged, this,
                        [self] { detach(refreshIfAlive(self)); });
  // Invalidating comes first, otherwise the refresh could still find the old snapshots good enough
  // and keep them.
  auto desktopChanged = [self] {
    Wallpaper::invalidateSnapshots();
    detach(refreshIfAlive(self));
  };
  observers_ << connect(&source_, &ScreenSource::currentDesktopChanged, this, desktopChanged);
  // A new background picture makes the snapshots of the old one worthless.
  observers_ << connect(&source_, &ScreenSource::backgroundChanged, this, desktopChanged);
  detach(refreshShareableContent());
}

QCoro::Task<ShareableContent> CaptureEngine::fetch() {
  ScreenSource* source = &source_;
  // The lambda takes the source pointer and not `this`, so the worker thread never reaches into
  // the engine.
  auto read = [source] { return source->content(); };
  co_return co_await runInBackground(std::move(read));
}

// Answers from the cache whenever there is one, however old; callers that need newer content call
// refreshShareableContent first. Without a cache, a failed read of whatever cause is reported as
// missing permission.
QCoro::Task<ShareableContent> CaptureEngine::shareableContent() {
  // A copy, not the member itself: QCoro's co_return moves from any non-const lvalue it is given.
  if (content_) co_return ShareableContent(*content_);
  if (!source_.available()) throw CaptureError(CaptureError::Kind::permissionMissing);
  const auto alive = alive_;
  try {
    ShareableContent fetched = co_await fetch();
    // If the engine went during the read, the caller still gets the content; only the caching is
    // skipped.
    if (*alive) content_ = fetched;
    co_return fetched;
  } catch (const std::exception&) {
    throw CaptureError(CaptureError::Kind::permissionMissing);
  }
}

// A failed read is logged and leaves the earlier content_ in place, and the snapshots and the
// signal still follow. With the source unavailable it returns at once, without the signal.
QCoro::Task<> CaptureEngine::refreshShareableContent() {
  if (!source_.available()) co_return;
  const auto alive = alive_;
  try {
    ShareableContent fetched = co_await fetch();
    if (!*alive) co_return;
    content_ = std::move(fetched);
  } catch (const std::exception& e) {
    captureLog().error(QStringLiteral("shareable content: %1").arg(describeError(e)));
  }
  // Needed again here, because a failed read reaches this point without having passed the check
  // inside the try block.
  if (!*alive) co_return;
  co_await refreshWallpaperSnapshots();
  if (*alive) emit refreshed();
}

QSet<uint32_t> CaptureEngine::keptOwnWindows() const {
  return keptWindows(ownWindows_());
}

// True when leftOut would decide wrongly from this content. If our application isn't listed, it
// leaves out nothing, and a visible panel would show up in the picture. If a kept window isn't
// listed, it loses its exception: with window 7 kept but unlisted, 7 would be left out. Once our
// application is listed, a new panel needs no refetch, as leftOut takes panels from `own`.
bool CaptureEngine::isStale(const ShareableContent& content, const QList<OwnWindow>& own,
                            const QSet<uint32_t>& kept) const {
  const bool ownApp = content.applications.contains(int32_t(getpid()));
  if (!ownApp)
    for (const auto& w : own)
      if (w.visible && fitsWindowNumber(w.number) && !kept.contains(uint32_t(w.number)))
        return true;
  for (uint32_t id : kept)
    if (!content.window(id)) return true;
  return false;
}

QList<uint32_t> CaptureEngine::leftOut(const ShareableContent& content, const QList<OwnWindow>& own,
                                       const QSet<uint32_t>& kept) const {
  // Without our application in the content there is nothing of it to leave out.
  QList<uint32_t> out;
  if (!content.applications.contains(int32_t(getpid()))) return out;
  for (const auto& w : own) {
    if (!w.visible || !fitsWindowNumber(w.number)) continue;
    const auto id = uint32_t(w.number);
    // A kept window is spared only if the content knows it too; isStale has asked for a refetch
    // before it comes to this.
    const bool excepted = kept.contains(id) && content.window(id);
    if (!excepted) out.push_back(id);
  }
  return out;
}

QCoro::Task<QImage> CaptureEngine::captureDisplay(DisplayID displayID, std::optional<QRectF> rect,
                                                  std::optional<QColorSpace> colorSpace,
                                                  bool showsCursor) {
  // Not a coroutine itself: the arguments move straight into the frame of the one that is.
  return capture(displayID, std::move(rect), std::move(colorSpace), showsCursor, true);
}

QCoro::Task<QImage> CaptureEngine::captureFrame(DisplayID displayID, std::optional<QRectF> rect,
                                                bool showsCursor) {
  // No colour space is passed, so a frame keeps the one the source gave it.
  return capture(displayID, std::move(rect), std::nullopt, showsCursor, false);
}

// Shared path of stills and frames. It refetches at most twice: once if the display is unknown,
// once if the content doesn't fit our windows. An engine that goes during these waits ends the
// capture as displayNotFound.
QCoro::Task<QImage> CaptureEngine::capture(DisplayID displayID, std::optional<QRectF> rect,
                                           std::optional<QColorSpace> colorSpace, bool showsCursor,
                                           bool still) {
  const auto alive = alive_;
  ShareableContent content = co_await shareableContent();
  if (!*alive) throw CaptureError(CaptureError::Kind::displayNotFound);
  if (!content.display(displayID)) {
    co_await refreshShareableContent();
    if (!*alive) throw CaptureError(CaptureError::Kind::displayNotFound);
    content = co_await shareableContent();
  }
  const DisplayInfo* found = content.display(displayID);
  if (!found) throw CaptureError(CaptureError::Kind::displayNotFound);
  // A copy, because `found` points into `content`, which the refetch below may replace; the grab
  // also needs it on the worker thread.
  const DisplayInfo display = *found;
  const QList<OwnWindow> own = ownWindows_();
  const QSet<uint32_t> kept = keptWindows(own);
  if (isStale(content, own, kept)) {
    co_await refreshShareableContent();
    if (!*alive) throw CaptureError(CaptureError::Kind::displayNotFound);
    content = co_await shareableContent();
  }
  const QList<uint32_t> hidden = leftOut(content, own, kept);
  QList<uint32_t> justHidden;
  for (const auto& w : own)
    if (w.justHidden && fitsWindowNumber(w.number)) justHidden.push_back(uint32_t(w.number));
  // Without a rect the whole display is taken, starting at its own origin: a 3840×2160 pixel frame
  // at scale 2 becomes 1920×1080 points, which pixelRegion scales up again.
  const QRectF points =
      rect.value_or(QRectF(QPointF(0, 0), QSizeF(display.frame.size()) / display.scale));
  const QRect region = pixelRegion(points, display.scale);
  ScreenSource* source = &source_;
  // Everything is captured by value, so the worker shares no state with this frame. A series frame
  // reports no windows taken off, which leaves putBackShown with an empty list.
  auto grab = [source, display, region, showsCursor, hidden, justHidden, still] {
    if (still) return source->grabStill(display, region, showsCursor, hidden, justHidden);
    return StillGrab{source->grabDisplay(display, region, showsCursor, hidden), {}};
  };
  // The window list outlives the engine should it go while the grab runs: what was taken off
  // the screen is put back all the same.
  const OwnWindowList ownWindows = ownWindows_;
  StillGrab taken = co_await runInBackground(std::move(grab));
  // Calls the list again instead of using `own`, which dates from before the grab.
  putBackShown(*source, taken.takenOff, ownWindows());
  QImage image = std::move(taken.image);
  // setColorSpace only labels the image and converts no pixels. An invalid space or one without a
  // description leaves the source's label alone.
  if (colorSpace && colorSpace->isValid() && !colorSpace->description().isEmpty())
    image.setColorSpace(*colorSpace);
  co_return image;
}

QCoro::Task<std::pair<QImage, double>> CaptureEngine::captureWindow(uint32_t windowID) {
  if (!source_.available()) throw CaptureError(CaptureError::Kind::permissionMissing);
  // Read afresh and not from the cache, since the window may have opened, moved or closed since
  // the last refresh.
  const ShareableContent content = co_await fetch();
  const WindowEntry* window = content.window(windowID);
  if (!window) throw CaptureError(CaptureError::Kind::windowNotFound);
  // The scale of the display that shows most of the window.
  double scale = content.displays.isEmpty() ? 1.0 : content.displays.first().scale;
  // Starting at -1 lets the first display win even with no overlap, and the strict comparison
  // keeps the earlier one on a tie. A 1000×500 window with 300 columns on one display and 700 on
  // the next scores 150000 against 350000, so the second display's scale is used.
  qint64 best = -1;
  for (const auto& d : content.displays) {
    const QRect overlap = d.frame & window->frame;
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    if (area > best) best = area, scale = d.scale;
  }
  ScreenSource* source = &source_;
  auto grab = [source, windowID] { return source->grabWindow(windowID); };
  try {
    WindowGrab taken = co_await runInBackground(std::move(grab));
    co_return std::make_pair(taken.image, scale);
  } catch (const ScreenError& e) {
    // The window can close between the reading of the list and the grab; that counts as not found,
    // just like one missing from the list.
    if (e.kind() == ScreenError::Kind::WindowGone)
      throw CaptureError(CaptureError::Kind::windowNotFound);
    throw;
  }
}

QCoro::Task<> CaptureEngine::refreshWallpaperSnapshots() {
  if (!content_) co_return;
  // A copy, because another refresh may replace content_ during the waits below.
  const ShareableContent content = *content_;
  const pid_t self = getpid();
  const auto alive = alive_;
  std::vector<DisplayID> ids;
  for (QScreen* screen : screenList()) ids.push_back(displayIDOfScreen(screen));
  for (DisplayID id : ids) {
    // Screens can go while we wait for a grab: look each one up afresh.
    if (!Wallpaper::snapshotsWanted()) continue;
    if (!screenForDisplay(id)) continue;
    // The desktop's settings tools run off the GUI thread.
    const std::optional<QUrl> url =
        co_await Wallpaper::desktopImageURLInBackground(screenForDisplay(id));
    if (!*alive) co_return;
    if (url) co_await Wallpaper::preloadImage(*url);
    if (!*alive) co_return;
    // Looked up again after the waits; the pointer used before them may belong to a screen that is
    // gone.
    QScreen* screen = screenForDisplay(id);
    if (!screen || !Wallpaper::isStale(screen, url)) continue;
    const DisplayInfo* display = content.display(id);
    if (!display) continue;
    // The windows that make up the bare desktop on this display. Our own are skipped, so that
    // nothing this program draws down there ends up in the snapshot.
    QList<uint32_t> below;
    for (const auto& w : content.windows)
      if (w.layer < kIconLayer && w.frame.intersects(display->frame) && w.pid != self)
        below.push_back(w.id);
    if (below.isEmpty()) {
      captureLog().info(QStringLiteral("wallpaper snapshot: nothing below the icons"));
      continue;
    }
    ScreenSource* source = &source_;
    const DisplayInfo d = *display;
    QImage image;
    auto grab = [source, d, below] { return source->grabDisplayIncluding(d, below); };
    try {
      image = co_await runInBackground(std::move(grab));
    } catch (const std::exception&) {
      if (!*alive) co_return;
      // One display's failure doesn't stop the others, and its existing snapshot stays untouched.
      continue;
    }
    if (!*alive) co_return;
    // A rejected image isn't stored either, so it can't replace an earlier good snapshot.
    if (isNearlyBlack(image)) continue;
    Wallpaper::snapshots().insert(id, {url, Wallpaper::now(), image});
    captureLog().info(
        QStringLiteral("wallpaper snapshot %1×%2").arg(image.width()).arg(image.height()));
  }
}

}  // namespace orvixel
