/*
 * Ties Qt controls to keys of the defaults in both directions. Reading goes through storedValue,
 * and followKeys runs a refresh once while binding and again on Defaults::changed. Writing hangs
 * on clicked, activated and buttonClicked, which setChecked and setCurrentIndex do not emit, so a
 * refresh never writes back what it has just read. Choices have to be in place before followKeys
 * is called, because its first refresh already selects among them.
 */
#include "Orvixel/settings/Bindings.h"

#include "platform/defaults/Defaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvixel::settings {

// Only an invalid QVariant counts as nothing: a stored false, 0 or empty string is valid and wins
// over the fallback.
QVariant storedValue(const QString& key, const QVariant& fallback) {
  const QVariant value = defaults().value(key);
  return value.isValid() ? value : fallback;
}

void followKeys(QObject* owner, const QStringList& keys, std::function<void()> refresh) {
  // The first run has to come before the connect, which moves refresh into its lambda.
  refresh();
  // With owner as the context Qt drops the connection when owner dies, so pointers captured in
  // refresh must live at least as long as owner.
  QObject::connect(&defaults(), &Defaults::changed, owner,
                   [keys, refresh = std::move(refresh)](const QString& changed) {
                     if (keys.contains(changed)) refresh();
                   });
}

void bindToggle(QCheckBox* toggle, const QString& key, bool fallback) {
  followKeys(toggle, {key}, [toggle, key, fallback] {
    // setChecked emits toggled when the state differs; the blocker hides a mere refresh from
    // listeners to that signal.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(storedValue(key, fallback).toBool());
  });
  QObject::connect(toggle, &QCheckBox::clicked, toggle,
                   [key](bool on) { defaults().setValue(key, on); });
}

void showChoice(QComboBox* picker, const QVariant& stored) {
  // Stays -1 when nothing matches, which clears the selection. With entries 3 and 5 and a stored
  // "5" it becomes 1; among duplicates the first wins.
  int index = -1;
  for (int i = 0; i < picker->count(); ++i) {
    // A divider holds no value and is never the selection.
    const QVariant value = picker->itemData(i);
    if (value.isValid() && value.toString() == stored.toString()) {
      index = i;
      break;
    }
  }
  const QSignalBlocker quiet(picker);
  picker->setCurrentIndex(index);
}

void bindChoice(QComboBox* picker, const QString& key, const Choices& choices,
                const QVariant& fallback) {
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& [label, value] : choices) picker->addItem(label, value);
  followKeys(picker, {key},
             [picker, key, fallback] { showChoice(picker, storedValue(key, fallback)); });
  QObject::connect(picker, &QComboBox::activated, picker, [picker, key](int index) {
    if (index >= 0) defaults().setValue(key, picker->itemData(index));
  });
}

QCheckBox* boundToggle(const QString& title, const QString& key, bool fallback) {
  auto* toggle = new QCheckBox(title);
  toggle->setObjectName(key);
  bindToggle(toggle, key, fallback);
  return toggle;
}

QComboBox* boundPicker(const QString& key, const Choices& choices, const QVariant& fallback) {
  auto* picker = new QComboBox();
  picker->setObjectName(key);
  bindChoice(picker, key, choices, fallback);
  return picker;
}

namespace {

QAbstractButton* choiceButton(const QString& label, ButtonChoiceStyle style) {
  if (style == ButtonChoiceStyle::radio) return new QRadioButton(label);
  auto* button = new QToolButton();
  button->setText(label);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// Checks the button of the stored value; with exclusivity off for a moment, so that a value
// that is none of the choices leaves every button unchecked.
void showButtons(QButtonGroup* group, const QVariant& stored) {
  const QSignalBlocker quiet(group);
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons())
    button->setChecked(button->property("choice").toString() == stored.toString());
  group->setExclusive(true);
}

}  // namespace

QWidget* boundButtons(const QString& key, const Choices& choices, const QVariant& fallback,
                      ButtonChoiceStyle style) {
  auto* holder = new QWidget();
  holder->setObjectName(key);
  // The casts give both branches the common base type that the conditional operator needs.
  QBoxLayout* layout = style == ButtonChoiceStyle::radio
                           ? static_cast<QBoxLayout*>(new QVBoxLayout(holder))
                           : static_cast<QBoxLayout*>(new QHBoxLayout(holder));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(style == ButtonChoiceStyle::radio ? 6 : 0);
  auto* group = new QButtonGroup(holder);
  for (const auto& [label, value] : choices) {
    QAbstractButton* button = choiceButton(label, style);
    button->setObjectName(value.toString());
    // Keeps the value with its own type for buttonClicked to store; showButtons compares only its
    // text.
    button->setProperty("choice", value);
    group->addButton(button);
    layout->addWidget(button, 0, Qt::AlignLeft);
  }
  // The stretch takes the spare width, so the segments stay packed at the left.
  if (style == ButtonChoiceStyle::segmented) layout->addStretch(1);
  followKeys(holder, {key},
             [group, key, fallback] { showButtons(group, storedValue(key, fallback)); });
  QObject::connect(group, &QButtonGroup::buttonClicked, holder, [key](QAbstractButton* button) {
    defaults().setValue(key, button->property("choice"));
  });
  return holder;
}

}  // namespace orvixel::settings
