#pragma once

#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

class QCheckBox;
class QComboBox;

namespace orvixel::settings {

// Where the Quick Access cards sit, how large they are, when they close by themselves or after an
// action, and what a card's Save button does. A change of the corner, the screen or the size
// re-places the cards on screen at once.
class QuickAccessTab : public Page {
  Q_OBJECT

 public:
  explicit QuickAccessTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // The interval that turning auto-close on again restores.
  int lastInterval() const { return lastInterval_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* displayRow();
  QWidget* sizeRow();
  QWidget* autoCloseRow();
  QWidget* dragRow();
  QWidget* saveButtonRow();
  void showAutoClose();

  SettingsHooks hooks_;
  int lastInterval_ = 30;
  QCheckBox* enable_ = nullptr;
  QWidget* actionLine_ = nullptr;
  QComboBox* interval_ = nullptr;
};

}  // namespace orvixel::settings
