#pragma once

#include <QList>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <functional>

namespace orvixel {

// One of the program's own top-level windows as the capture engine sees it.
struct OwnWindow {
  qint64 number = 0;  // the native window id
  bool visible = false;
  int level = 0;  // 0 for ordinary windows; panels above them are higher, the cover lower
  bool isDesktopCover = false;
  // Hidden a moment ago: a compositing manager may still show it until its next frame.
  bool justHidden = false;

  friend bool operator==(const OwnWindow&, const OwnWindow&) = default;
};

// The program's own top-level windows that have a native window, in Qt's order.
QList<OwnWindow> currentOwnWindows();
// Starts noting when our windows are hidden, for OwnWindow::justHidden. Main thread; once is
// enough, more calls do nothing.
void watchOwnWindowsHiding();
// Calls `hidden` with the native window id of each of our windows as it is hidden, until
// `context` goes. Main thread.
void onOwnWindowHidden(QObject* context, std::function<void(qint64 number)> hidden);
using OwnWindowList = std::function<QList<OwnWindow>()>;

// The own windows that stay visible in captures and recordings: each visible one at the
// ordinary level or belonging to the desktop cover, whose number fits 32 bits unsigned.
QSet<uint32_t> keptWindows(const QList<OwnWindow>& windows);

bool fitsWindowNumber(qint64 number);

}  // namespace orvixel
