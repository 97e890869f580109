/*
 * Draws an icon centred in the shared box and runs a callback on a click. Clicking does not change
 * the active flag; the owner does that through setActive, which repaints on a real change.
 */
#include "Orvixel/editor-window/BoxButton.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/ControlColors.h"

#include <QPainter>

namespace orvixel {

BoxButton::BoxButton(const QString& icon, const QString& label, bool active,
                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), active_(active) {
  setToolTip(label);
  setAccessibleName(label);
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::TabFocus);
  // Calling an empty std::function throws, so a button without an action gets no connection.
  if (action)
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void BoxButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void BoxButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A button held down is drawn as active, which gives feedback during the press without touching
  // active_.
  drawBox(painter, rect(), active_ || isDown(), *this);
  const QColor color = isEnabled() ? primaryColor(*this) : primaryColor(*this, 0.35);
  const QPixmap pixmap = iconPixmap(icon_, 18, color, devicePixelRatioF());
  if (!pixmap.isNull())
    painter.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0), pixmap);
}

}  // namespace orvixel
