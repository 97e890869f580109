/*
 * Keeps a shared set of cover windows over the desktop while at least one user needs them, and
 * lets callers wait until the windows really show. show() and hide() move a count; putUp() creates
 * the windows hidden, and loadContent() fetches their pictures in the background, then brings them
 * on screen together. wait() first sits out a running load, then the drawing or a short settling
 * time. A generation number makes an outdated load drop its result, and a screen change goes
 * through takeDown() and putUp() without touching the count.
 */
#include "Orvixel/capture/DesktopCover.h"

#include "Orvixel/capture/DesktopCoverWindow.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/log/Loggers.h"
#include "platform/screen/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <vector>

namespace orvixel {

DesktopCover& DesktopCover::instance() {
  static DesktopCover* cover = new DesktopCover;  // lives as long as the process
  return *cover;
}

QList<DesktopCoverWindow*> DesktopCover::windows() const {
  QList<DesktopCoverWindow*> out;
  for (const auto& w : windows_)
    if (w) out.push_back(w);
  return out;
}

void DesktopCover::show(bool force) {
  // Counted even when nothing goes up, so the paired hide() stays balanced: an unforced show with
  // the preference off and then a forced one give 2, and the first hide leaves the windows up.
  ++count_;
  if (isUp()) return;
  if (!force && !defaults().boolValue(key::hideDesktopIcons)) return;
  putUp();
}

QCoro::Task<> DesktopCover::wait() {
  // Tested again after each wake-up, because a rebuild resumes the waiters from its take-down
  // while the new windows are already loading.
  while (isUp() && loading_) {
    OneShot<> settled;
    settleWaiters_.push_back(settled);
    co_await settled;
  }
  if (!isUp()) co_return;
  if (frames_ || drawing_) co_return co_await waitUntilDrawn();
  // Only the rest of the settling time is slept: windows shown 30 ms ago leave 50 ms, and ones
  // shown 80 ms ago or more leave none.
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      kSettle - (std::chrono::steady_clock::now() - shownAt_));
  if (remaining.count() > 0) co_await sleepFor(remaining);
}

QCoro::Task<> DesktopCover::waitUntilDrawn() {
  if (drawing_) {  // another user's wait is under way: it ends for both
    OneShot<> drawn;
    drawnWaiters_.push_back(drawn);
    co_await drawn;
    co_return;
  }
  drawing_ = true;
  // Moved out of the members, so the background work keeps the watch alive even if a take-down
  // resets frames_ meanwhile, and the timer in loadContent() finds nothing to discard.
  std::shared_ptr<ShownFrameWatch> watch = std::exchange(frames_, {});
  auto work = [watch, windows = std::exchange(framed_, {})] {
    if (!watch->waitUntilDrawn(windows, kDrawnLimit))
      captureLog().info(QStringLiteral("desktop cover: no frame drawn it in time"));
  };
  co_await runInBackground(std::move(work));
  drawing_ = false;
  for (const OneShot<>& waiter : std::exchange(drawnWaiters_, {})) waiter.resume();
}

void DesktopCover::hide() {
  count_ = std::max<qint64>(0, count_ - 1);
  if (count_ > 0) return;
  takeDown();
}

void DesktopCover::putUp() {
  for (QScreen* screen : screenList()) {
    auto* window = new DesktopCoverWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    windows_.push_back(window);
  }
  shownAt_ = std::chrono::steady_clock::now();
  loadContent();
  observers_ << connect(&screenSource(), &ScreenSource::currentDesktopChanged, this,
                        &DesktopCover::followWorkspace);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    observers_ << connect(app, &QGuiApplication::screenAdded, this, &DesktopCover::rebuild);
    observers_ << connect(app, &QGuiApplication::screenRemoved, this, &DesktopCover::rebuild);
    // Covers just the screens present now; one added later is connected when screenAdded leads to
    // a rebuild.
    for (QScreen* screen : QGuiApplication::screens())
      observers_ << connect(screen, &QScreen::geometryChanged, this, &DesktopCover::rebuild);
  }
}

void DesktopCover::takeDown() {
  ++generation_;  // a load still running is dropped
  const bool wasLoading = std::exchange(loading_, false);
  // Dropped here because putUp() connects them anew; otherwise a rebuild would double the
  // connections.
  for (const auto& c : observers_) disconnect(c);
  observers_.clear();
  frames_.reset();
  framed_.clear();
  for (const auto& w : windows_) {
    if (!w) continue;
    w->orderOut();
    w->close();  // deleted on close
  }
  windows_.clear();
  if (wasLoading) settle();
}

void DesktopCover::rebuild() {
  if (!isUp()) return;
  takeDown();
  putUp();
}

void DesktopCover::followWorkspace() {
  if (defaults().boolValue(key::wallpaperKeepOnSpaces)) return;
  if (defaults().stringValue(key::wallpaperMode) != "desktop") return;
  loadContent();
}

QCoro::Task<> DesktopCover::loadContent() {
  const quint64 generation = ++generation_;
  loading_ = true;
  // Every window's look-up starts before the first is awaited, so they run side by side.
  std::vector<QPointer<DesktopCoverWindow>> targets;
  std::vector<QCoro::Task<Wallpaper::CoverContent>> lookUps;
  for (const auto& w : windows_) {
    if (!w || !w->screen()) continue;
    targets.push_back(w);
    lookUps.push_back(Wallpaper::coverContentInBackground(w->screen()));
  }
  std::vector<Wallpaper::CoverContent> contents;
  // A failed look-up still adds an entry, which keeps contents[i] matched to targets[i].
  for (auto& lookUp : lookUps) {
    try {
      contents.push_back(co_await std::move(lookUp));
    } catch (...) {
      contents.push_back({std::nullopt, QColor(Qt::black), true});  // as for a missing picture
    }
  }
  // A newer load or a take-down happened during the awaits. Neither loading_ nor the waiters are
  // touched here, since they now belong to the newer load or were settled by the take-down.
  if (generation != generation_) co_return;
  bool putUpNow = false;
  for (size_t i = 0; i < targets.size(); ++i) {
    DesktopCoverWindow* window = targets[i];
    if (!window) continue;
    const Wallpaper::CoverContent& content = contents[i];
    window->setCoverContent(content.picture.value_or(QImage()), content.background, content.fill);
    if (!window->isVisible()) {
      // Watched from before it maps, so the compositing manager's frame for it is not missed.
      if (!frames_ && framed_.isEmpty()) frames_ = screenSource().watchFrames();
      window->orderFront();
      if (frames_) framed_.push_back(uint32_t(window->winId()));
      putUpNow = true;
    }
  }
  if (putUpNow) shownAt_ = std::chrono::steady_clock::now();
  if (frames_) {
    // Nobody waited: by now the windows are drawn, and the watch would only pile up events.
    QTimer::singleShot(kDrawnLimit, this, [this, made = std::weak_ptr(frames_)] {
      // The watch is compared by identity, so a timer left from an earlier load cannot discard the
      // watch of a later one.
      if (frames_ && frames_ == made.lock()) {
        frames_.reset();
        framed_.clear();
      }
    });
  }
  loading_ = false;
  settle();
}

void DesktopCover::settle() {
  // The waiters go on from the event loop, never inside a take-down or a rebuild.
  for (const OneShot<>& waiter : std::exchange(settleWaiters_, {})) waiter.resume();
}

void showDesktopCover(bool force) {
  DesktopCover::instance().show(force);
}
QCoro::Task<> waitForDesktopCover() {
  return DesktopCover::instance().wait();
}
void hideDesktopCover() {
  DesktopCover::instance().hide();
}

}  // namespace orvixel
