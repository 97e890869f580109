#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;

namespace orvixel {

// How long captures stay in the library: a picker titled "Keep captures for" over a number of
// days. A change made here (not the value it starts with, not choosing the selected value again)
// starts the library purge, which reads the new value itself.
class RetentionPicker : public QWidget {
  Q_OBJECT

 public:
  // Two-way binding to the number of days.
  struct Binding {
    std::function<int()> get;
    std::function<void(int)> set;
  };
  // Bound to the user-defaults key `retentionDays`.
  static Binding retentionDaysBinding();

  // The choices, in order: label and days (0: forever).
  static const std::vector<std::pair<QString, int>>& choices();

  explicit RetentionPicker(QWidget* parent = nullptr);
  RetentionPicker(Binding days, std::function<void()> purge, QWidget* parent = nullptr);

  int days() const;
  // Shows or hides the title in front of the picker (some hosts label the row themselves).
  void setTitleVisible(bool visible);
  QComboBox* comboBox() const { return combo_; }

 signals:
  void daysChanged(int days);

 private:
  void showStored();
  void choose(int index);

  Binding days_;
  std::function<void()> purge_;
  QLabel* title_;
  QComboBox* combo_;
};

// The purge a change of the picker starts. The shell installs the library purge at launch;
// until then a change only stores the value.
void setRetentionPurge(std::function<void()> purge);

}  // namespace orvixel
