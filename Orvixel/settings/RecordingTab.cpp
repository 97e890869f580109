/*
 * Builds the recording settings as a strip of section buttons above one page, which is replaced
 * each time a section is chosen. A click passes the button's object name to showSection(), which
 * drops the old page and has the matching builder make a new one. The controls keep their values
 * in the stored preferences rather than in the page, so a rebuilt page can show them again.
 * Secondary options sit in popovers owned by their buttons and go away with the page. The device
 * lists come from the hooks and are refilled when one of the video section's keys changes.
 */
#include "Orvixel/settings/RecordingTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Popover.h"
#include "Orvixel/settings/Soon.h"
#include "platform/defaults/Defaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvixel::settings {
namespace {

// The tag identifies a section in code: it becomes the button's object name and the argument of
// showSection(). The label is only for display and goes through tr().
struct Section {
  const char* tag;
  const char* label;
};
constexpr Section kSections[] = {{"general", "General"}, {"video", "Video"}, {"gif", "GIF"}};

// The keys the video section shows: a change of any of them fetches the device lists again.
const QStringList& videoKeys() {
  // Built on the first call and then shared, so callers get a reference that stays valid.
  static const QStringList keys{key::recordFPS,     key::record1080p, key::recordSystemAudio,
                                key::recordMic,     key::micDeviceID, key::recordCamera,
                                key::cameraDeviceID};
  return keys;
}

// Ties a widget's visibility to a boolean key and returns the same widget, so the call can be
// nested in a layout helper. The fallback should equal that of the toggle for the same key. With
// `on` false and a fallback of true, the widget is hidden while nothing is stored and appears once
// the key is false. The key pointer is kept in the callback, so it must outlive the widget, as the
// constants do.
QWidget* shownWhile(QWidget* widget, const char* key, bool on, bool fallback) {
  followKeys(widget, {key}, [widget, key, on, fallback] {
    widget->setVisible(storedValue(key, fallback).toBool() == on);
  });
  return widget;
}

Choices capitalisedColours() {
  Choices choices;
  for (const char* colour : {"accent", "red", "yellow", "green", "blue"}) {
    const QString name = QString::fromLatin1(colour);
    // The label gets a capital first letter and the stored value stays in lower case: "red" is
    // listed as "Red" and stored as "red".
    choices.emplace_back(name.left(1).toUpper() + name.mid(1), name);
  }
  return choices;
}

}  // namespace

RecordingTab::RecordingTab(const SettingsHooks& hooks, QWidget* parent)
    : QWidget(parent), hooks_(hooks) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 20, 0, 0);
  column->setSpacing(0);
  auto* picker = new QWidget();
  picker->setObjectName(QStringLiteral("recordingSection"));
  auto* row = new QHBoxLayout(picker);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // A button group is exclusive by default, so checking one section button unchecks the previous
  // one.
  sections_ = new QButtonGroup(picker);
  for (const Section& section : kSections) {
    auto* button = new QToolButton();
    button->setObjectName(QString::fromLatin1(section.tag));
    button->setText(tr(section.label));
    button->setCheckable(true);
    button->setChecked(section_ == QLatin1String(section.tag));
    sections_->addButton(button);
    row->addWidget(button);
  }
  // buttonClicked is emitted for clicks and not for setChecked(), so the loop in showSection()
  // that sets the buttons does not call back into it.
  connect(sections_, &QButtonGroup::buttonClicked, this,
          [this](QAbstractButton* button) { showSection(button->objectName()); });
  column->addWidget(picker, 0, Qt::AlignHCenter);
  holder_ = new QVBoxLayout();
  column->addLayout(holder_);
  // This comes last because showSection() needs both the buttons and holder_ to exist.
  showSection(section_);
}

// Switches to a section, also when it is already the current one, in which case its page is simply
// made again. section_, the checked button and page_ are all updated here, so a change of section
// should go through this method.
void RecordingTab::showSection(const QString& section) {
  section_ = section;
  // A click has already checked its button; the loop serves calls from code. The checked button of
  // an exclusive group ignores setChecked(false), and gives way when the new one is checked.
  for (QAbstractButton* button : sections_->buttons())
    button->setChecked(button->objectName() == section);
  if (page_) {
    // Out of the layout at once; the widget itself goes on the next turn of the loop.
    holder_->removeWidget(page_);
    // A widget taken out of a layout stays visible at its old place, so without this it could be
    // drawn together with the new page until it is deleted.
    page_->hide();
    page_->deleteLater();
  }
  // A tag other than "video" or "gif" gets the general page, although section_ keeps the tag as
  // given.
  page_ = section == QLatin1String("video") ? videoSection()
          : section == QLatin1String("gif") ? gifSection()
                                            : generalSection();
  page_->setObjectName(QStringLiteral("section-") + section);
  holder_->addWidget(page_);
}

// Makes a button that opens the given content in a popover. The button is the popover's parent,
// and the popover's layout takes over the content, so all of them are deleted with the page. The
// name "clickOptions" gives a popover named "clickOptionsPopover".
QWidget* RecordingTab::optionsButton(const QString& name, QWidget* content) {
  auto* button = new QPushButton(tr("Options…"));
  button->setObjectName(name);
  auto* popover = new Popover(content, button);
  popover->setObjectName(name + QStringLiteral("Popover"));
  connect(button, &QPushButton::clicked, popover,
          [popover, button] { popover->showBelow(button); });
  return button;
}

Page* RecordingTab::generalSection() {
  auto* page = new Page();
  // This hint tells how to stop without the on-screen controls, so it is shown only while they are
  // turned off. Its fallback of true matches the toggle's, which keeps it hidden while nothing is
  // stored.
  QWidget* stopHint =
      makeHint(QStringLiteral("Stop from the menu bar or with the Record Screen shortcut."));
  stopHint->setObjectName(QStringLiteral("controlsHint"));
  page->addRow(
      tr("Controls:"),
      makeStack({boundToggle(tr("Show controls while recording"), key::recordShowControls, true),
                 shownWhile(stopHint, key::recordShowControls, false, true)},
                4));
  page->addRow(tr("Menu bar:"),
               boundToggle(tr("Display recording time"), key::recordMenuBarTime, true));
  page->addRow(tr("Retina:"),
               makeStack({boundToggle(tr("Scale Retina videos to 1x"), key::recordRetina1x, false),
                          makeHint(QStringLiteral("About 4× smaller files; text is less sharp."))},
                         4));
  page->addRow(
      tr("Notifications:"),
      makeStack(
          {soonToggle(QStringLiteral("\"Do Not Disturb\" while recording"), key::soonRecDnd, false),
           makeHint(QStringLiteral("Your desktop doesn't let apps turn on Do Not Disturb "
                                   "yet. Use your desktop's notification settings before "
                                   "recording."))},
          4));

  auto* clickForm = new QWidget();
  auto* form = new QFormLayout(clickForm);
  // Popover lays out its content without margins, so the space around these controls has to come
  // from the form itself; the keyboard form below does the same.
  form->setContentsMargins(14, 14, 14, 14);
  form->addRow(tr("Color:"),
               boundPicker(key::clickColor, capitalisedColours(), QStringLiteral("accent")));
  // The stored value is the number and not the label; the fallback 22 is the entry named Medium.
  form->addRow(
      tr("Size:"),
      boundPicker(key::clickSize, {{tr("Small"), 16}, {tr("Medium"), 22}, {tr("Large"), 32}}, 22));
  page->addRow(tr("Cursor:"),
               makeStack({boundToggle(tr("Show cursor"), key::recordCursor, true),
                          makeRow({boundToggle(tr("Highlight clicks"), key::recordClicks, true),
                                   optionsButton(QStringLiteral("clickOptions"), clickForm)})},
                         8));

  auto* keyForm = new QWidget();
  auto* keyLayout = new QVBoxLayout(keyForm);
  keyLayout->setContentsMargins(14, 14, 14, 14);
  keyLayout->addWidget(
      boundToggle(tr("Only shortcuts (never show typed text)"), key::keysShortcutsOnly, true));
  // The system grants keyboard monitoring here without a permission, so no note about one shows.
  page->addRow(tr("Keyboard:"), makeRow({boundToggle(tr("Show keystrokes"), key::recordKeys, false),
                                         optionsButton(QStringLiteral("keyOptions"), keyForm)}));

  QCheckBox* remember = boundToggle(tr("Remember last selection"), key::recordRememberArea, false);
  remember->setToolTip(tr("Skips picking: goes straight to setup with the last recorded area."));
  page->addRow(
      tr("Recording area:"),
      makeStack({remember, boundToggle(tr("Dim screen while recording"), key::recordDim, false),
                 boundToggle(tr("Show countdown"), key::recordCountdown, true)},
                8));
  return page;
}

// Refills the list from scratch, so repeated calls do not pile up duplicate entries. The default
// entry is at index 0 and the devices follow from index 1 in the order given. The selection is
// lost in clear(), which is why the stored identifier is passed in to choose the entry again.
void RecordingTab::fillDevices(QComboBox* picker, const QList<SettingsHooks::Device>& devices,
                               const QString& stored) {
  // Clearing and refilling move the current index; the blocker keeps listeners from hearing about
  // these passing states.
  const QSignalBlocker quiet(picker);
  picker->clear();
  picker->addItem(tr("System default"), QString());
  for (const SettingsHooks::Device& device : devices) picker->addItem(device.name, device.id);
  showChoice(picker, stored);
}

// Makes a picker whose entries come from `list` and whose choice is stored under `key`. Both are
// captured by the refresh callback, so the key must be a string that outlives the picker. The
// picker follows all the video keys and not just its own: a new frame rate, for example, fetches
// the devices again.
QComboBox* RecordingTab::devicePicker(const char* key,
                                      std::function<QList<SettingsHooks::Device>()> list) {
  auto* picker = new QComboBox();
  picker->setObjectName(QString::fromLatin1(key));
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Nothing watches devices come and go: the list is fetched whenever the section changes.
  followKeys(picker, videoKeys(), [picker, key, list = std::move(list)] {
    // An unset hook counts as having no devices, which leaves just the default entry.
    fillDevices(picker, list ? list() : QList<SettingsHooks::Device>(),
                storedValue(key, QString()).toString());
  });
  // activated is sent for a user's choice and not when the index is set from code, so a refill
  // does not overwrite the stored device.
  connect(picker, &QComboBox::activated, picker, [picker, key](int index) {
    if (index >= 0) defaults().setValue(key, picker->itemData(index));
  });
  return picker;
}

Page* RecordingTab::videoSection() {
  auto* page = new Page();
  Choices rates;
  // Each rate is listed with its unit and stored as a plain number: 24 shows as "24 fps" and is
  // stored as 24.
  for (const int fps : {10, 24, 30, 60}) rates.emplace_back(tr("%1 fps").arg(fps), fps);
  page->addRow(tr("Frame rate:"), boundPicker(key::recordFPS, rates, 30));
  // The two choices are stored as a boolean, where true limits the resolution to 1080p and false
  // keeps every pixel.
  page->addRow(tr("Max resolution:"), boundPicker(key::record1080p,
                                                  {{tr("Up to 1080p (smaller files)"), true},
                                                   {tr("Native (every pixel)"), false}},
                                                  true));
  // The picker and its hint are grouped in one widget so that shownWhile() below can show or hide
  // them together with the microphone toggle.
  QWidget* mic = makeStack(
      {makeRow({new QLabel(tr("Microphone:")), devicePicker(key::micDeviceID, hooks_.microphones)}),
       makeHint(QStringLiteral("Bluetooth headsets switch to a low-quality mode while their mic "
                               "records. The built-in mic avoids that."))},
      4);
  mic->setObjectName(QStringLiteral("microphoneRow"));
  page->addRow(tr("Audio:"),
               makeStack({boundToggle(tr("Record computer audio"), key::recordSystemAudio, true),
                          boundToggle(tr("Record microphone"), key::recordMic, false),
                          shownWhile(mic, key::recordMic, true, false)},
                         8));
  // Unlike the microphone row, the camera picker is not tied to its toggle and stays visible while
  // the bubble is off.
  page->addRow(
      tr("Camera:"),
      makeStack(
          {boundToggle(tr("Camera bubble"), key::recordCamera, false),
           makeRow({new QLabel(tr("Camera:")), devicePicker(key::cameraDeviceID, hooks_.cameras)}),
           makeHint(QStringLiteral("Drag the bubble anywhere while recording; right-click it "
                                   "for size and shape."))},
          8));
  return page;
}

// Rates and widths are stored as plain numbers, here under the GIF's own keys, so the frame rate
// chosen in the video section does not affect this one. Each fallback, 15 and 800, is the middle
// entry of its list.
Page* RecordingTab::gifSection() {
  auto* page = new Page();
  page->addRow(
      tr("Frame rate:"),
      boundPicker(key::gifFPS, {{tr("10 fps"), 10}, {tr("15 fps"), 15}, {tr("20 fps"), 20}}, 15));
  page->addRow(tr("Max width:"),
               boundPicker(key::gifWidth,
                           {{tr("480 px"), 480}, {tr("800 px"), 800}, {tr("1280 px"), 1280}}, 800));
  page->addRow(tr("Size:"),
               makeStack({boundToggle(tr("Optimize for smaller files"), key::gifOptimize, true),
                          makeHint(QStringLiteral("Frames where nothing changed are merged into "
                                                  "one."))},
                         4));
  // Added without a label, the hint lines up with the controls above it.
  page->addRow(
      makeHint(QStringLiteral("Start a GIF with Alt+Return in the recording setup, or "
                              "Export GIF from a video's card.")));
  return page;
}

}  // namespace orvixel::settings
