/*
 * Builds the pane for the cards' position, size, closing and Save button, with each control
 * reading and writing its stored preference directly. Controls made here use followKeys to refresh
 * from the store and a signal connection to write to it, so a refresh must not be mistaken for a
 * user's choice. Auto-close needs more care, because one stored number holds both whether it is on
 * and how long it waits. The pane therefore remembers the last interval itself and restores it
 * when auto-close is turned on again.
 */
#include "Orvixel/settings/QuickAccessTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "platform/defaults/Defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace orvixel::settings {
namespace {

// Zero means that auto-close is off, which is also the result when nothing is stored; a positive
// number is the interval in seconds.
int autoCloseSeconds() {
  return storedValue(key::overlayAutoCloseSeconds, 0).toInt();
}

}  // namespace

QuickAccessTab::QuickAccessTab(const SettingsHooks& hooks, QWidget* parent)
    : Page(parent), hooks_(hooks) {
  addRow(tr("Position on screen:"),
         boundPicker(key::overlayCorner,
                     {{tr("Bottom left"), QStringLiteral("bottomLeft")},
                      {tr("Bottom right"), QStringLiteral("bottomRight")},
                      {tr("Top left"), QStringLiteral("topLeft")},
                      {tr("Top right"), QStringLiteral("topRight")}},
                     QStringLiteral("bottomLeft")));
  addRow(tr("Multi-display:"), displayRow());
  addRow(tr("Card size:"), sizeRow());
  addRule();
  addRow(tr("Auto-close:"), autoCloseRow());
  addRow(tr("Dragging out:"), dragRow());
  addRow(tr("Cloud upload:"),
         boundToggle(tr("Close after uploading"), key::closeAfterUpload, true));
  addRow(tr("Copy & save:"),
         makeStack({boundToggle(tr("Close after copying"), key::closeAfterCopy, true),
                    boundToggle(tr("Close after saving"), key::closeAfterSave, true)},
                   6));
  addRow(tr("Save button behavior:"), saveButtonRow());

  // The panel moves with the options that place it; the values the pane starts with move nothing.
  connect(&defaults(), &Defaults::changed, this, [this](const QString& changed) {
    // These three keys affect where the cards go or how large they are; a change of any other key,
    // such as the auto-close interval, ends here.
    if (changed != QLatin1String(key::overlayCorner) &&
        changed != QLatin1String(key::overlayDisplay) && changed != QLatin1String(key::overlaySize))
      return;
    // Changes made while the pane is hidden do not reach the hook, and the hook itself may be
    // unset.
    if (isVisible() && hooks_.settleQuickAccess) hooks_.settleQuickAccess();
  });
}

// Maps a checkbox to two stored words: ticked is "cursor", unticked is "main". With nothing stored
// the box is ticked, and a stored word other than "cursor" shows it unticked.
QWidget* QuickAccessTab::displayRow() {
  auto* follow = new QCheckBox(tr("Move to active screen"));
  follow->setObjectName(QString::fromLatin1(key::overlayDisplay));
  followKeys(follow, {key::overlayDisplay}, [follow] {
    const QSignalBlocker quiet(follow);
    follow->setChecked(storedValue(key::overlayDisplay, "cursor").toString() ==
                       QLatin1String("cursor"));
  });
  // The clicked signal comes from a click and not from setChecked(), so refreshing the box does
  // not write the value back.
  connect(follow, &QCheckBox::clicked, follow, [](bool on) {
    defaults().setValue(key::overlayDisplay,
                        on ? QStringLiteral("cursor") : QStringLiteral("main"));
  });
  return makeStack(
      {follow,
       makeHint(QStringLiteral("Active screen is the screen where your cursor is pointing."))},
      4);
}

QWidget* QuickAccessTab::sizeRow() {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QString::fromLatin1(key::overlaySize));
  // Five steps from 0 to 4; the fallback of 2 is the middle one and must stay the same in both
  // reads below.
  slider->setRange(0, 4);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setFixedWidth(300);
  // Unlike clicked, valueChanged also fires for setValue(), so the blocker is what keeps a refresh
  // from running the handler below.
  followKeys(slider, {key::overlaySize}, [slider] {
    const QSignalBlocker quiet(slider);
    slider->setValue(storedValue(key::overlaySize, 2).toInt());
  });
  connect(slider, &QSlider::valueChanged, slider, [](int step) {
    // Writes only a real change. With nothing stored, the slider counts as being at 2, so arriving
    // at 2 stores nothing, while moving on to 3 stores 3.
    if (storedValue(key::overlaySize, 2).toInt() != step)
      defaults().setValue(key::overlaySize, step);
  });
  return makeRow({new QLabel(tr("Small")), slider, new QLabel(tr("Large"))});
}

// The checkbox and the interval list share one key. The list writes its seconds there and the
// checkbox writes either the remembered interval or 0, so the interval must be kept in
// lastInterval_ while auto-close is off.
QWidget* QuickAccessTab::autoCloseRow() {
  enable_ = new QCheckBox(tr("Enable"));
  enable_->setObjectName(QStringLiteral("autoCloseEnable"));
  connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
    // With lastInterval_ at 10, unticking stores 0 and ticking again stores 10.
    defaults().setValue(key::overlayAutoCloseSeconds, on ? lastInterval_ : 0);
  });

  auto* action = boundPicker(
      key::autoCloseAction,
      {{tr("Close"), QStringLiteral("close")}, {tr("Save and Close"), QStringLiteral("save")}},
      QStringLiteral("close"));
  actionLine_ = makeRow({new QLabel(tr("Action:")), action});

  interval_ = new QComboBox();
  interval_->setObjectName(QString::fromLatin1(key::overlayAutoCloseSeconds));
  interval_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& [label, seconds] :
       std::initializer_list<std::pair<QString, int>>{{tr("5 seconds"), 5},
                                                      {tr("10 seconds"), 10},
                                                      {tr("30 seconds"), 30},
                                                      {tr("1 minute"), 60}})
    interval_->addItem(label, seconds);
  connect(interval_, &QComboBox::activated, this, [this](int index) {
    // Without this check an index of -1 would yield no item data, toInt() would make it 0, and
    // storing that would turn auto-close off.
    if (index < 0) return;
    lastInterval_ = interval_->itemData(index).toInt();
    defaults().setValue(key::overlayAutoCloseSeconds, lastInterval_);
  });
  QWidget* intervalLine = makeRow({new QLabel(tr("Interval:")), interval_});

  // showAutoClose() uses enable_, actionLine_ and interval_ without null checks, so it is attached
  // only after all three have been made.
  followKeys(this, {key::overlayAutoCloseSeconds}, [this] { showAutoClose(); });
  return makeStack({enable_, actionLine_, intervalLine}, 8);
}

// Brings the three lines in step with the stored seconds. With 0 stored and lastInterval_ at 30,
// the box is unticked, the other two controls are disabled and the list is given 30, since 0 is
// not one of its entries.
void QuickAccessTab::showAutoClose() {
  const int seconds = autoCloseSeconds();
  const QSignalBlocker quiet(enable_);
  enable_->setChecked(seconds > 0);
  actionLine_->setEnabled(seconds > 0);
  interval_->setEnabled(seconds > 0);
  showChoice(interval_, seconds > 0 ? seconds : lastInterval_);
}

// Picks up an interval stored earlier before the user can turn it off. With 60 stored,
// lastInterval_ goes from its initial 30 to 60, so unticking and ticking again restores 60; a
// stored 0 leaves the remembered interval as it was.
void QuickAccessTab::showEvent(QShowEvent* event) {
  if (autoCloseSeconds() > 0) lastInterval_ = autoCloseSeconds();
  showAutoClose();
  Page::showEvent(event);
}

QWidget* QuickAccessTab::dragRow() {
  return makeStack(
      {boundToggle(tr("Close after dragging"), key::closeAfterDrag, true),
       makeHint(QStringLiteral("Hold Alt to keep the item on Overlay after dragging."))},
      4);
}

QWidget* QuickAccessTab::saveButtonRow() {
  auto* choice = boundPicker(key::saveButton,
                             {{tr("Save to \"Export location\""), QStringLiteral("export")},
                              {tr("Ask where to save"), QStringLiteral("ask")}},
                             QStringLiteral("export"));
  QLabel* hint = makeHint(QString());
  hint->setObjectName(QStringLiteral("saveButtonHint"));
  // The hint describes what Alt does, which is the opposite of the chosen behaviour, so its text
  // is replaced whenever the choice changes. The fallback "export" has to match the picker's, or
  // the two would disagree while nothing is stored.
  followKeys(hint, {key::saveButton}, [hint] {
    const bool asks = storedValue(key::saveButton, "export").toString() == QLatin1String("ask");
    hint->setText(asks ? QStringLiteral("Press with Alt to save to the export location instead.")
                       : QStringLiteral("Press with Alt to choose the destination."));
  });
  return makeStack({choice, hint}, 4);
}

}  // namespace orvixel::settings
