#pragma once

#include <QList>
#include <QSize>

namespace orvixel {

// One picture format a camera offers: its size and the highest rate it delivers at that size.
struct CameraMode {
  QSize resolution;
  float maxFrameRate = 0;
  bool compressed = false;  // JPEG pictures, decoded on our side
};

// The mode to ask for when pictures are shown `needed` large (device pixels), cropped to fill
// it: the smallest one that covers it (less to convert and scale every picture, no loss shown),
// among the modes that keep up a live rate when there are any; uncompressed ones first at equal
// size. When none covers it, the largest. -1 for an empty list.
int chooseCameraMode(const QList<CameraMode>& modes, QSize needed);

}  // namespace orvixel
