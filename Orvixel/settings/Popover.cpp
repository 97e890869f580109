/*
 * Wraps a content widget in a popup window, places it centred under an anchor and gives the
 * content focus; each hide emits closed().
 */
#include "Orvixel/settings/Popover.h"

#include <QVBoxLayout>

namespace orvixel::settings {

Popover::Popover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
}

void Popover::showBelow(QWidget* anchor) {
  // The final width is needed before centring: under an anchor 100 wide, a popover 200 wide starts
  // 50 to the left of it.
  adjustSize();
  const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
  move(bottom.x() - width() / 2, bottom.y() + 4);
  show();
  content_->setFocus();
}

void Popover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit closed();
}

}  // namespace orvixel::settings
