#include "Orvixel/capture/DesktopCover.h"

#include "Orvixel/capture/DesktopCoverWindow.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/ScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvixel {
namespace {

void applyContent(DesktopCoverWindow* window, const QScreen* screen) {
  const auto content = Wallpaper::coverContent(screen);
  window->setCoverContent(content.picture.value_or(QImage()), content.background, content.fill);
}

}  // namespace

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
  ++count_;
  if (isUp()) return;
  if (!force && !defaults().boolValue(key::hideDesktopIcons)) return;
  putUp();
}

QCoro::Task<> DesktopCover::wait() {
  if (!isUp()) co_return;
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
      kSettle - (std::chrono::steady_clock::now() - shownAt_));
  if (remaining.count() > 0) co_await sleepFor(remaining);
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
    applyContent(window, screen);
    window->orderFront();
    windows_.push_back(window);
  }
  shownAt_ = std::chrono::steady_clock::now();
  observers_ << connect(&screenSource(), &ScreenSource::currentDesktopChanged, this,
                        &DesktopCover::followWorkspace);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    observers_ << connect(app, &QGuiApplication::screenAdded, this, &DesktopCover::rebuild);
    observers_ << connect(app, &QGuiApplication::screenRemoved, this, &DesktopCover::rebuild);
    for (QScreen* screen : QGuiApplication::screens())
      observers_ << connect(screen, &QScreen::geometryChanged, this, &DesktopCover::rebuild);
  }
}

void DesktopCover::takeDown() {
  for (const auto& c : observers_) disconnect(c);
  observers_.clear();
  for (const auto& w : windows_) {
    if (!w) continue;
    w->orderOut();
    w->close();  // deleted on close
  }
  windows_.clear();
}

void DesktopCover::rebuild() {
  if (!isUp()) return;
  takeDown();
  putUp();
}

void DesktopCover::followWorkspace() {
  if (defaults().boolValue(key::wallpaperKeepOnSpaces)) return;
  if (defaults().stringValue(key::wallpaperMode) != "desktop") return;
  for (const auto& w : windows_)
    if (w && w->screen()) applyContent(w, w->screen());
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
