/*
 * Paints the badge as text over a tinted capsule and builds the checkbox row that carries it. The
 * constructor puts the dimmed colour into the palette's WindowText entry, and the paint code tints
 * the capsule from that same entry, so both change together.
 */
#include "Orvixel/settings/Soon.h"

#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Page.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>

namespace orvixel::settings {

Soon::Soon(QWidget* parent) : QLabel(QStringLiteral("Soon"), parent) {
  setObjectName(QStringLiteral("soonBadge"));
  QFont font = this->font();
  font.setPointSizeF(font.pointSizeF() * 0.8);
  font.setWeight(QFont::DemiBold);
  setFont(font);
  setContentsMargins(6, 1, 6, 1);
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  setPalette(palette);
}

// The inner block ends the capsule's painter before QLabel starts its own, since a widget can have
// only one active painter; the text then lands on top. A badge 18 high gets a capsule 17 high with
// a radius of 8.5.
void Soon::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.12);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
  }
  QLabel::paintEvent(event);
}

QWidget* soonToggle(const QString& title, const QString& key, bool fallback) {
  auto* toggle = new QCheckBox(title);
  toggle->setObjectName(key);
  bindToggle(toggle, key, fallback);
  return makeRow({toggle, new Soon()}, 6);
}

}  // namespace orvixel::settings
