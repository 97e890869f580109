/*
 * Picks a camera format in two steps: tests over the whole list decide which filters apply, then
 * one pass keeps the best mode that passes them. A filter is used only if some mode meets it, so a
 * list that isn't empty always yields an index.
 */
#include "platform/camera/CameraMode.h"

#include <algorithm>

namespace orvixel {
namespace {

constexpr float kLiveRate = 24;  // below it a moving face stutters

qint64 area(const CameraMode& m) {
  return qint64(m.resolution.width()) * m.resolution.height();
}

bool covers(const CameraMode& m, QSize needed) {
  return m.resolution.width() >= needed.width() && m.resolution.height() >= needed.height();
}

}  // namespace

int chooseCameraMode(const QList<CameraMode>& modes, QSize needed) {
  const bool anyLive = std::any_of(modes.begin(), modes.end(),
                                   [](const CameraMode& m) { return m.maxFrameRate >= kLiveRate; });
  const bool anyCovers = std::any_of(modes.begin(), modes.end(), [&](const CameraMode& m) {
    return (!anyLive || m.maxFrameRate >= kLiveRate) && covers(m, needed);
  });
  int best = -1;
  // Whether `a` is a better choice than `b`.
  auto better = [&](const CameraMode& a, const CameraMode& b) {
    // For 200x200, 640x480 beats 1920x1080 when both are live; if nothing covers the size, the
    // larger area wins. Full ties keep the earlier mode.
    if (area(a) != area(b)) return anyCovers ? area(a) < area(b) : area(a) > area(b);
    if (a.compressed != b.compressed) return !a.compressed;
    return a.maxFrameRate > b.maxFrameRate;
  };
  for (int i = 0; i < modes.size(); ++i) {
    const CameraMode& m = modes[i];
    if (anyLive && m.maxFrameRate < kLiveRate) continue;
    if (anyCovers && !covers(m, needed)) continue;
    if (best < 0 || better(m, modes[best])) best = i;
  }
  return best;
}

}  // namespace orvixel
