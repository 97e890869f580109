/*
 * Paints a round colour swatch and reports the room it needs, with or without a caption. The
 * setters only store a value and ask for a repaint, and paintEvent reads the stored fields when it
 * runs. sizeHint and paintEvent both use a font at 0.8 of the widget's size and a gap of 3 below
 * the circle, so the two must change together or the caption gets clipped.
 */
#include "Orvixel/editor-window/SwatchButton.h"

#include "Orvixel/editor-window/ControlColors.h"

#include <QPainter>
#include <QPainterPath>

namespace orvixel {

SwatchButton::SwatchButton(const Rgba& color, int diameter, QWidget* parent)
    : QAbstractButton(parent), color_(color), diameter_(diameter) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
}

void SwatchButton::setColor(const Rgba& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void SwatchButton::setMarked(bool marked) {
  if (marked_ == marked) return;
  marked_ = marked;
  update();
}

void SwatchButton::setCheckerboard(bool checkerboard) {
  checkerboard_ = checkerboard;
  update();
}

void SwatchButton::setRingOpacity(double opacity) {
  ringOpacity_ = opacity;
  update();
}

void SwatchButton::setCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  // The caption is part of the size hint, so the layout has to ask for it again; a repaint alone
  // would keep the old size.
  updateGeometry();
  update();
}

QSize SwatchButton::sizeHint() const {
  if (caption_.isEmpty()) return QSize(diameter_, diameter_);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  const QFontMetrics metrics(small);
  return QSize(std::max(diameter_, metrics.horizontalAdvance(caption_)),
               diameter_ + 3 + metrics.height());
}

void SwatchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred across but kept at the top, since a caption can make the widget wider than the circle:
  // width 40 and diameter 20 put the left edge at 10.
  const QRectF circle((width() - diameter_) / 2.0, 0, diameter_, diameter_);
  QPainterPath round;
  round.addEllipse(circle);
  if (checkerboard_) {
    // Four cells a side; the cells whose column plus row is even are grey.
    painter.save();
    painter.setClipPath(round);
    const double cell = circle.width() / 4;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        if ((row + column) % 2 == 0)
          painter.fillRect(
              QRectF(circle.left() + column * cell, circle.top() + row * cell, cell, cell),
              QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.45f));
    painter.restore();
  } else {
    painter.fillPath(round, color_.toColor());
  }
  const double ring = marked_ ? 2 : 1;
  painter.setPen(QPen(marked_ ? accentColor(*this) : primaryColor(*this, ringOpacity_), ring));
  // A pen straddles its path, so the circle is pulled in by half the ring: a ring of 2 moves in by
  // 1 and stays inside the widget.
  painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
  if (!caption_.isEmpty()) {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    painter.setPen(secondaryColor(*this));
    painter.drawText(QRectF(0, diameter_ + 3, width(), height() - diameter_ - 3),
                     Qt::AlignHCenter | Qt::AlignTop, caption_);
  }
}

}  // namespace orvixel
