#include "platform/ui/TrayItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace orvixel {

TrayItem::TrayItem(QObject* parent)
    : StatusItem(parent), menu_(std::make_unique<QMenu>()), icon_(new QSystemTrayIcon(this)) {
  icon_->setContextMenu(menu_.get());
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayItem::rebuildMenu);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit activated();
  });
}

TrayItem::~TrayItem() {
  // The icon refers to the menu; take it away before the menu goes.
  icon_->setContextMenu(nullptr);
  delete icon_;
}

bool TrayItem::hostAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayItem::setIcon(const QIcon& icon) {
  icon_->setIcon(icon);
}

void TrayItem::setToolTip(const QString& text) {
  icon_->setToolTip(text);
}

void TrayItem::setMenuBuilder(MenuBuilder builder) {
  builder_ = std::move(builder);
  // Some hosts read the menu before announcing that it opens; give them its content now.
  rebuildMenu();
}

void TrayItem::setVisible(bool visible) {
  icon_->setVisible(visible);
}

bool TrayItem::isVisible() const {
  return icon_->isVisible();
}

void TrayItem::rebuildMenu() {
  menu_->clear();
  if (builder_) builder_(*menu_);
}

}  // namespace orvixel
