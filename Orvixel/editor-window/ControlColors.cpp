/*
 * Each colour is looked up in the widget's palette at the moment of the call, and nothing is
 * stored here.
 */
#include "Orvixel/editor-window/ControlColors.h"

#include <QPainterPath>
#include <QWidget>

namespace orvixel {

QColor primaryColor(const QWidget& widget, double opacity) {
  QColor color = widget.palette().color(QPalette::WindowText);
  // Scales the palette's own alpha rather than replacing it: 0.8 at opacity 0.5 gives 0.4.
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

QColor accentColor(const QWidget& widget) {
  return widget.palette().color(QPalette::Highlight);
}

QColor secondaryColor(const QWidget& widget) {
  return primaryColor(widget, 0.55);
}

void drawBox(QPainter& painter, const QRectF& rect, bool active, const QWidget& widget) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, so the centred 1-wide stroke stays inside rect.
  const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 7, 7);
  painter.fillPath(path,
                   active ? primaryColor(widget, 0.18) : widget.palette().color(QPalette::Base));
  painter.setPen(QPen(primaryColor(widget, 0.12), 1));
  painter.drawPath(path);
  painter.restore();
}

}  // namespace orvixel
