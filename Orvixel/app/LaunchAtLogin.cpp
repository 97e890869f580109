/*
 * Builds the login switch with its approval link and error text, and keeps them in line with the
 * login item. A user's toggle runs the registration, after which the status is read back and all
 * three controls are redrawn from it. The switch therefore follows the reported status, not the
 * click.
 */
#include "Orvixel/app/LaunchAtLogin.h"

#include "platform/core/Error.h"
#include "platform/session/DesktopOpener.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvixel {

LaunchAtLoginToggle::LaunchAtLoginToggle(QWidget* parent)
    : QWidget(parent), status_(loginItem().status()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  switch_ = new QCheckBox(tr("Start at login"), this);
  layout->addWidget(switch_);

  // The desktop's startup entries are plain files; approving one means looking at that folder.
  approve_ = new QPushButton(tr("Approve in Startup Applications…"), this);
  approve_->setFlat(true);
  approve_->setCursor(Qt::PointingHandCursor);
  QPalette link = approve_->palette();
  link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
  approve_->setPalette(link);
  layout->addWidget(approve_, 0, Qt::AlignLeft);
  connect(approve_, &QPushButton::clicked, this, [] {
    DesktopOpener::openFile(QFileInfo(AutostartLoginItem::filePath()).absolutePath());
  });

  errorLabel_ = new QLabel(this);
  errorLabel_->setWordWrap(true);
  QFont footnote = errorLabel_->font();
  footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
  errorLabel_->setFont(footnote);
  QPalette red = errorLabel_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  errorLabel_->setPalette(red);
  layout->addWidget(errorLabel_);

  connect(switch_, &QCheckBox::toggled, this, &LaunchAtLoginToggle::change);
  refresh();
}

void LaunchAtLoginToggle::change(bool on) {
  try {
    if (on)
      loginItem().registerItem();
    else
      loginItem().unregisterItem();
    error_.reset();
  } catch (const std::exception& failure) {
    // The failure is kept as text and not passed on, so the status below is read again either way
    // and a switch whose change did not take effect moves back.
    error_ = describeError(failure);
  }
  status_ = loginItem().status();
  refresh();
}

void LaunchAtLoginToggle::refresh() {
  // An item waiting for approval still counts as on; the approval button then shows as well.
  const bool on =
      status_ == LoginItemStatus::Enabled || status_ == LoginItemStatus::RequiresApproval;
  {
    // Without the blocker, setting the switch from code would emit `toggled` and call `change`
    // again. After a failed registration, that second call would try to unregister and could clear
    // the error just stored.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
  }
  approve_->setVisible(status_ == LoginItemStatus::RequiresApproval);
  errorLabel_->setVisible(error_.has_value());
  errorLabel_->setText(error_.value_or(QString()));
}

}  // namespace orvixel
