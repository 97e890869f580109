/*
 * Builds a row of exclusive buttons whose ids in the group are the option indices. The same number
 * therefore serves for reporting a click, reading the choice and setting it, with no separate
 * field for the current one.
 */
#include "Orvixel/editor-window/Segmented.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace orvixel {

Segmented::Segmented(const QString& name, const QStringList& options, QWidget* parent)
    : QWidget(parent), options_(options), group_(new QButtonGroup(this)) {
  setAccessibleName(name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_->setExclusive(true);
  for (int i = 0; i < options.size(); ++i) {
    auto* segment = new QToolButton(this);
    segment->setText(options[i]);
    segment->setCheckable(true);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(segment);
    group_->addButton(segment, i);
  }
  // `idClicked` follows clicks, not setChecked, so showing a choice in code does not report one.
  connect(group_, &QButtonGroup::idClicked, this, &Segmented::chosen);
}

int Segmented::current() const {
  return group_->checkedId();
}

void Segmented::setCurrent(int index) {
  // Also covers -1 while nothing is checked, as both sides are then -1.
  if (index == current()) return;
  if (QAbstractButton* segment = group_->button(index)) {
    segment->setChecked(true);
    return;
  }
  // No option matches: nothing is checked, which an exclusive group cannot show.
  group_->setExclusive(false);
  // With two options, an index of 5 or -1 ends here and clears the checked segment; exclusivity is
  // restored straight after for the next click.
  if (QAbstractButton* checked = group_->checkedButton()) checked->setChecked(false);
  group_->setExclusive(true);
}

}  // namespace orvixel
