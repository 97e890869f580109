#pragma once

#include "platform/session/LoginItem.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvixel {

// The "Start at login" switch of the settings. It shows the login item's status as the desktop
// reports it: read when the control is made and again after each change, never observed in
// between. A failed change shows the reason in red below the switch until the next successful
// change.
class LaunchAtLoginToggle : public QWidget {
  Q_OBJECT

 public:
  explicit LaunchAtLoginToggle(QWidget* parent = nullptr);

  LoginItemStatus status() const { return status_; }
  const std::optional<QString>& error() const { return error_; }

  QCheckBox* switchControl() const { return switch_; }
  QPushButton* approveButton() const { return approve_; }
  QLabel* errorLabel() const { return errorLabel_; }

  // What the switch does when the user changes it.
  void change(bool on);

 private:
  void refresh();

  LoginItemStatus status_;
  std::optional<QString> error_;
  QCheckBox* switch_ = nullptr;
  QPushButton* approve_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};

}  // namespace orvixel
