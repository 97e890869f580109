#pragma once

#include <QPainter>
#include <QRect>

namespace orvixel {

// Begins the drawing of a panel's content on a clear ground: `area` is made wholly transparent
// first (with a compositing manager it lets the screen show through), then drawing blends over
// it, antialiased.
inline void clearGround(QPainter& p, const QRect& area) {
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(area, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHint(QPainter::Antialiasing);
}

}  // namespace orvixel
