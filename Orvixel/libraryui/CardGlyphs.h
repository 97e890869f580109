#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace orvixel {

// Line drawings of the icons the cards and the History cells show ("close", "delete",
// "annotate", "play", "upload", "link", "upload-failed", "image", "camera"), fitted into `box`
// in `color`. An unknown name draws nothing.
void drawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// Where a picture of `size` goes to fit `box` whole: scaled keeping its aspect ratio, centred.
QRectF fittedRect(const QSizeF& size, const QRectF& box);

}  // namespace orvixel
