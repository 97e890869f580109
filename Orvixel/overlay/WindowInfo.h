#pragma once

#include <QList>
#include <QRectF>

#include <cstdint>
#include <optional>

namespace orvixel {

struct ShareableContent;

// One window the user can pick.
struct WindowInfo {
  uint32_t id = 0;  // the window number
  QRectF frame;     // top-down global points (origin at the primary display's top-left)
  int32_t pid = 0;  // the owning process, 0 when unknown

  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// One entry of the window list as the system reports it; any field may be missing.
struct WindowListEntry {
  std::optional<qint64> layer;
  std::optional<double> alpha;
  std::optional<qint64> number;
  std::optional<QRectF> bounds;  // top-down global points
  std::optional<qint64> pid;
};

// The pickable window of an entry: an ordinary-layer, not fully transparent window with a
// 32-bit number and bounds of at least 40 × 40 points.
std::optional<WindowInfo> windowInfoFrom(const WindowListEntry& entry);

// The list entries of the shareable windows, front to back, desktop elements left out.
QList<WindowListEntry> windowListEntries(const ShareableContent& content);

// The pickable on-screen windows, front to back (our own included); empty when the window list
// is unavailable.
QList<WindowInfo> onScreenWindows();

}  // namespace orvixel
