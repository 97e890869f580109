#pragma once

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>

namespace orvixel {

class DesktopCoverWindow;

// The desktop cover hides the desktop icons while a shot or a recording is taken: one cover
// window per screen just above the desktop, showing that screen's wallpaper. Its users share it
// through a nesting count; every show is paired with exactly one hide. Whether the windows are
// up is kept apart from the count, so an allowed show puts them up whenever none are (a forced
// show by the user's toggle always shows something). While up, the cover follows workspace
// changes (its picture) and screen changes (it is rebuilt). Main thread only.
class DesktopCover : public QObject {
  Q_OBJECT

 public:
  static DesktopCover& instance();

  // One more user; puts the windows up when none are and `force` or `hideDesktopIcons` allows.
  void show(bool force);
  // Completes once the windows have been up for 80 ms; at once when none are up.
  QCoro::Task<> wait();
  // One user less (never below zero); takes the windows down when none is left.
  void hide();

  qint64 count() const { return count_; }
  bool isUp() const { return !windows_.isEmpty(); }
  QList<DesktopCoverWindow*> windows() const;

  static constexpr std::chrono::milliseconds kSettle{80};

 private:
  DesktopCover() = default;
  void putUp();
  void takeDown();
  void rebuild();
  void followWorkspace();

  qint64 count_ = 0;
  QList<QPointer<DesktopCoverWindow>> windows_;
  std::chrono::steady_clock::time_point shownAt_{};
  QList<QMetaObject::Connection> observers_;
};

void showDesktopCover(bool force);
QCoro::Task<> waitForDesktopCover();
void hideDesktopCover();

}  // namespace orvixel
