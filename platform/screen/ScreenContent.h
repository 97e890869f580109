#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>

namespace orvixel {

// Stacking layers of on-screen windows, lowest first, in the spirit of window levels: a window of
// a higher layer lies above every window of a lower one.
namespace windowlayer {
inline constexpr int kDesktopBackground = -2000;  // the root window's background picture
inline constexpr int kDesktop =
    -1000;                         // desktop windows: they draw the icons (and often the picture)
inline constexpr int kBelow = -1;  // kept below ordinary windows (the desktop cover)
inline constexpr int kNormal = 0;
inline constexpr int kAbove = 3;         // kept above ordinary windows
inline constexpr int kDock = 20;         // panels and docks
inline constexpr int kUnmanaged = 1000;  // windows that bypass the window manager (menus, overlays)
}  // namespace windowlayer

// One monitor. Frames are in X pixels in root coordinates.
struct DisplayInfo {
  uint32_t id = 0;     // the RandR output; 0 never names a display
  QString name;        // the output's name, as Qt names the screen
  QRect frame;         // pixels
  double scale = 1.0;  // pixels per point

  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// One on-screen window. `id` is the window number callers use (the client window that the
// program drew); `frameId` the top-level window that holds it and its decorations.
struct WindowEntry {
  uint32_t id = 0;
  uint32_t frameId = 0;
  QRect frame;  // pixels, root coordinates, decorations included
  int layer = windowlayer::kNormal;
  int32_t pid = 0;  // 0 when the owner is unknown
  double opacity = 1.0;

  friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

// The displays, on-screen windows (front to back) and the processes that own them.
struct ShareableContent {
  QList<DisplayInfo> displays;
  QList<WindowEntry> windows;
  QList<int32_t> applications;  // distinct owning processes, in window order

  const DisplayInfo* display(uint32_t id) const {
    for (const auto& d : displays)
      if (d.id == id) return &d;
    return nullptr;
  }
  const WindowEntry* window(uint32_t id) const {
    for (const auto& w : windows)
      if (w.id == id) return &w;
    return nullptr;
  }
};

}  // namespace orvixel
