#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

class QWidget;

namespace orvixel {

// The colours the editor's controls are drawn in, taken from the widget's palette so that they
// follow the desktop's light or dark scheme.
// The primary (text) colour at an opacity from 0 to 1.
QColor primaryColor(const QWidget& widget, double opacity = 1.0);
// The accent colour: the palette's highlight.
QColor accentColor(const QWidget& widget);
// The secondary text colour, for hints and chevrons.
QColor secondaryColor(const QWidget& widget);

// The box behind a tool-row control: a rounded rectangle (radius 7) filled with the primary
// colour at 18 % while active and with the control background otherwise, outlined 1 point wide
// in the primary colour at 12 %. Content is drawn inside it; the outline stays clear of it.
void drawBox(QPainter& painter, const QRectF& rect, bool active, const QWidget& widget);

}  // namespace orvixel
