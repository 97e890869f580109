/*
 * Shows a stored day count in a combo box and writes back what the user picks, going through a
 * pair of get and set functions. The widget keeps no count of its own: display, comparison and
 * days() each call the getter. A pick runs through choose(), which stores, then signals, then
 * purges.
 */
#include "Orvixel/settings/RetentionPicker.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace orvixel {
namespace {

// The function-local static is built on first use, so installing a purge does not depend on static
// initialization order.
std::function<void()>& installedPurge() {
  static std::function<void()> purge;
  return purge;
}

}  // namespace

void setRetentionPurge(std::function<void()> purge) {
  installedPurge() = std::move(purge);
}

RetentionPicker::Binding RetentionPicker::retentionDaysBinding() {
  return {[] {
            const QVariant value = defaults().value(key::retentionDays);
            // Testing validity rather than for zero keeps a stored 0 (forever) apart from an unset
            // key, which reads as 30.
            return value.isValid() ? value.toInt() : 30;
          },
          [](int days) { defaults().setValue(key::retentionDays, days); }};
}

const std::vector<std::pair<QString, int>>& RetentionPicker::choices() {
  static const std::vector<std::pair<QString, int>> list{
      {"7 days", 7}, {"30 days", 30}, {"90 days", 90}, {"1 year", 365}, {"Forever", 0}};
  return list;
}

RetentionPicker::RetentionPicker(QWidget* parent)
    : RetentionPicker(
          retentionDaysBinding(),
          [] {
            // Looked up at each call, so a purge installed after the picker was built still runs.
            if (installedPurge()) installedPurge()();
          },
          parent) {}

RetentionPicker::RetentionPicker(Binding days, std::function<void()> purge, QWidget* parent)
    : QWidget(parent),
      days_(std::move(days)),
      purge_(std::move(purge)),
      title_(new QLabel(QStringLiteral("Keep captures for"), this)),
      combo_(new QComboBox(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_);
  layout->addWidget(combo_);
  title_->setBuddy(combo_);
  combo_->setAccessibleName(title_->text());
  for (const auto& [label, value] : choices()) combo_->addItem(label, value);
  showStored();
  // activated fires for user picks only, so setCurrentIndex() in showStored() never leads back
  // into choose().
  connect(combo_, &QComboBox::activated, this, &RetentionPicker::choose);
  // The same value may be changed elsewhere (the other pane showing this picker).
  connect(&defaults(), &Defaults::changed, this, [this](const QString& key) {
    if (key == key::retentionDays) showStored();
  });
}

int RetentionPicker::days() const {
  return days_.get();
}

void RetentionPicker::setTitleVisible(bool visible) {
  title_->setVisible(visible);
}

void RetentionPicker::showStored() {
  // A count outside the choices, say 45, gives index -1: the box shows no selection and the stored
  // value stays.
  const int index = combo_->findData(days_.get());
  if (combo_->currentIndex() != index) combo_->setCurrentIndex(index);
}

void RetentionPicker::choose(int index) {
  const int chosen = combo_->itemData(index).toInt();
  if (chosen == days_.get()) return;
  days_.set(chosen);
  emit daysChanged(chosen);
  if (purge_) purge_();
}

}  // namespace orvixel
