#pragma once

#include "tests/support/PointerScript.h"

#include <QProcess>
#include <QRect>
#include <QStringList>

namespace orvixel::test {

// A drop-receiving program started as a second X11 client (tests/quickaccess/DropTarget.cpp),
// with the lines it printed so far: "ready X Y W H", "enter", "over", "drop", "url", "file",
// "accepted". Killed when this goes.
class DropTargetProcess {
 public:
  DropTargetProcess(const QString& program, QRect geometry);
  ~DropTargetProcess();

  // The first line starting with `word`, once printed (empty after the wait runs out).
  QString waitFor(const QString& word, int ms = 15000);
  QString line(const QString& word) const;
  // The rest of every line starting with `word`.
  QStringList all(const QString& word) const;
  QString transcript() const { return lines_.join('\n'); }

  // Waits for the window to be mapped and exposed; false when it never was.
  bool waitReady();
  // Where the window really is (the window manager may have moved it).
  QRect geometry() const { return geometry_; }
  // The pointer steps that carry a drag under way from `from` onto the window's centre and wait
  // until the receiver has answered two position updates there: the second is only sent once
  // the drag has the answer to the first, so the drag knows the drop will be taken.
  std::vector<PointerScript::Step> stepsOnto(QPoint from) const;

 private:
  QProcess process_;
  QStringList lines_;
  QRect geometry_;
};

}  // namespace orvixel::test
