#pragma once

#include "platform/core/Tasks.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

namespace orvixel {

class DesktopCoverWindow;
class ShownFrameWatch;

// The desktop cover hides the desktop icons while a shot or a recording is taken: one cover
// window per screen just above the desktop, showing that screen's wallpaper. Its users share it
// through a nesting count; every show is paired with exactly one hide. Whether the windows are
// up is kept apart from the count, so an allowed show puts them up whenever none are (a forced
// show by the user's toggle always shows something). While up, the cover follows workspace
// changes (its picture) and screen changes (it is rebuilt). Its pictures are looked up and decoded
// in background work: a window goes on screen once its picture is there, so nothing flashes,
// and a new picture replaces the old one when it is ready. Main thread only.
class DesktopCover : public QObject {
  Q_OBJECT

 public:
  static DesktopCover& instance();

  // One more user; puts the windows up when none are and `force` or `hideDesktopIcons` allows.
  void show(bool force);
  // Completes once the windows show their pictures and are on the screen: under a compositing
  // manager once it has drawn them (within kDrawnLimit), else 80 ms after they went up; at once
  // when none are up.
  QCoro::Task<> wait();
  // One user less (never below zero); takes the windows down when none is left.
  void hide();

  qint64 count() const { return count_; }
  bool isUp() const { return !windows_.isEmpty(); }
  QList<DesktopCoverWindow*> windows() const;

  static constexpr std::chrono::milliseconds kSettle{80};
  static constexpr std::chrono::milliseconds kDrawnLimit{1000};

 private:
  DesktopCover() = default;
  void putUp();
  void takeDown();
  void rebuild();
  void followWorkspace();
  // Looks up the picture of every window in background work, then applies them together, putting
  // windows not yet on screen up. A later load, a rebuild or a take-down drops the result.
  QCoro::Task<> loadContent();
  // Resumes the waits for a load: its pictures were applied, or the windows went before.
  void settle();
  // Waits for the compositing manager to draw the windows just put up.
  QCoro::Task<> waitUntilDrawn();

  qint64 count_ = 0;
  quint64 generation_ = 0;
  bool loading_ = false;
  std::vector<OneShot<>> settleWaiters_;
  // Made before windows go up under a compositing manager; their frame is still to be awaited.
  std::shared_ptr<ShownFrameWatch> frames_;
  QList<uint32_t> framed_;
  bool drawing_ = false;
  std::vector<OneShot<>> drawnWaiters_;
  QList<QPointer<DesktopCoverWindow>> windows_;
  std::chrono::steady_clock::time_point shownAt_{};
  QList<QMetaObject::Connection> observers_;
};

void showDesktopCover(bool force);
QCoro::Task<> waitForDesktopCover();
void hideDesktopCover();

}  // namespace orvixel
