/*
 * Paints a short text in a rounded outline with colours taken from the widget's palette; the text
 * and the dimmed flag are fixed at construction, and the text is also its accessible name.
 */
#include "Orvixel/settings/KeyBox.h"

#include <QPainter>

namespace orvixel::settings {

KeyBox::KeyBox(QString text, bool dimmed, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), dimmed_(dimmed) {
  setFixedSize(150, 22);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(text_);
}

void KeyBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, the 1-wide pen stays inside the widget instead of being clipped at its
  // edges.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawRoundedRect(box, 6, 6);
  painter.setPen(palette().color(dimmed_ ? QPalette::PlaceholderText : QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace orvixel::settings
