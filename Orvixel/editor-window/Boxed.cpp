/*
 * Lays one widget out between side margins and paints the shared box behind it, repainting when
 * the active flag changes.
 */
#include "Orvixel/editor-window/Boxed.h"

#include "Orvixel/editor-window/ControlColors.h"

#include <QHBoxLayout>
#include <QPainter>

namespace orvixel {

Boxed::Boxed(QWidget* content, bool active, int margins, QWidget* parent)
    : QWidget(parent), content_(content), active_(active) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margins, 0, margins, 0);
  layout->setSpacing(0);
  // Centring keeps the content at its own height if the box is taller.
  layout->addWidget(content_, 0, Qt::AlignVCenter);
  // Fixed both ways, so the row cannot stretch the box beyond its content and margins.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Boxed::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void Boxed::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawBox(painter, rect(), active_, *this);
}

}  // namespace orvixel
