/*
 * Paints a fixed-size button in one of two looks: a picture drawn by a callback, or the dashed add
 * tile. addTile builds an ordinary tile with an empty callback and then sets a flag, on which
 * paintEvent branches. setMatched changes the outline's colour and width and schedules a repaint
 * when the value differs.
 */
#include "Orvixel/editor-window/BackdropTile.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/ControlColors.h"

#include <QPainter>
#include <QPainterPath>

namespace orvixel {

BackdropTile::BackdropTile(Picture picture, QWidget* parent)
    : QAbstractButton(parent), picture_(std::move(picture)) {
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::TabFocus);
}

BackdropTile* BackdropTile::addTile(QWidget* parent) {
  auto* tile = new BackdropTile({}, parent);
  tile->add_ = true;
  tile->setToolTip(QStringLiteral("Add an image"));
  tile->setAccessibleName(QStringLiteral("Add an image"));
  return tile;
}

void BackdropTile::setMatched(bool matched) {
  if (matched_ == matched) return;
  matched_ = matched;
  update();
}

void BackdropTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (add_) return paintAddTile(painter);
  const QRectF square(rect());
  QPainterPath shape;
  shape.addRoundedRect(square, 8, 8);
  // The clip is for the picture alone. restore() lifts it before the outline is drawn and also
  // drops any pen, brush or transform the callback left on the painter.
  painter.save();
  painter.setClipPath(shape);
  if (picture_) picture_(painter, square);
  painter.restore();
  const double line = matched_ ? 2.5 : 1;
  QPainterPath outline;
  // A pen is centred on its path, so the path moves in by half the line: a 2.5 line is inset by
  // 1.25 and ends exactly at the tile's edge.
  outline.addRoundedRect(square.adjusted(line / 2, line / 2, -line / 2, -line / 2), 8, 8);
  painter.strokePath(outline,
                     QPen(matched_ ? accentColor(*this) : primaryColor(*this, 0.12), line));
}

void BackdropTile::paintAddTile(QPainter& painter) {
  QPen dashed(secondaryColor(*this), 1);
  dashed.setDashPattern({4, 4});
  painter.setPen(dashed);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QPixmap plus =
      iconPixmap(QStringLiteral("plus"), 16, secondaryColor(*this), devicePixelRatioF());
  if (!plus.isNull())
    painter.drawPixmap(QPointF((width() - 16) / 2.0, (height() - 16) / 2.0), plus);
}

}  // namespace orvixel
