/*
 * Builds the page of screenshot options, one labelled row per option. Most rows use the shared
 * bound toggles and pickers, which are given a key and a fallback value. The background row is
 * wired by hand because its choices come from the saved presets and change at run time. Its list
 * is rebuilt by fillBackgrounds() from the cached preset names and the stored choice, and
 * showEvent() renews that cache first.
 */
#include "Orvixel/settings/ScreenshotsTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/settings/Bindings.h"
#include "platform/defaults/Defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

namespace orvixel::settings {
QStringList ScreenshotsTab::presetNames() {
  QStringList names;
  for (const auto& entry : loadBackdropPresets()) names << entry.first;
  // QString's operator< compares UTF-16 code units: upper case before lower case.
  std::sort(names.begin(), names.end());
  return names;
}

QStringList ScreenshotsTab::backgroundChoices(const QStringList& presets, const QString& stored) {
  QStringList names = presets;
  // Without the extra entry, a stored name whose preset is gone would have no item to select. With
  // presets A and B, a stored C gives A, B, C, while a stored A leaves the list as it is.
  if (!stored.isEmpty() && !presets.contains(stored)) names << stored;
  return names;
}

ScreenshotsTab::ScreenshotsTab(QWidget* parent)
    : Page(parent), presets_(presetNames()), background_(new QComboBox()) {
  addRow(tr("File format:"),
         boundPicker(key::imageFormat,
                     {{tr("PNG"), QStringLiteral("png")}, {tr("JPEG"), QStringLiteral("jpeg")}},
                     QStringLiteral("png")));
  addRow(tr("Retina:"),
         boundToggle(tr("Scale Retina screenshots to 1x"), key::shotRetina1x, false));
  addRow(tr("Frame:"),
         boundToggle(tr("Add 1px border to all screenshots"), key::shotBorder, false));

  background_->setObjectName(QString::fromLatin1(key::shotBackground));
  background_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated reports user picks only, so rebuilding the list does not write a value back to the
  // defaults.
  connect(background_, &QComboBox::activated, this, [this](int index) {
    // The item's data is stored, not its text, because the label of the first item is translated.
    if (index >= 0) defaults().setValue(key::shotBackground, background_->itemData(index));
  });
  followKeys(background_, {key::shotBackground}, [this] { fillBackgrounds(); });
  addRow(tr("Background:"),
         makeStack({background_,
                    makeHint(QStringLiteral("Automatically apply Background Tool preset to all "
                                            "screenshots. You can create presets in Annotate."))},
                   4));

  addRow(tr("Self-Timer interval:"),
         boundPicker(key::selfTimerSeconds,
                     {{tr("3 Seconds"), 3}, {tr("5 Seconds"), 5}, {tr("10 Seconds"), 10}}, 5));
  addRow(tr("Cursor:"),
         makeStack({boundToggle(tr("Show on screenshots"), key::shotCursor, false),
                    makeHint(QStringLiteral("This works in Fullscreen or Self-Timer modes only."))},
                   4));
  addRow(tr("Freeze screen:"),
         boundToggle(tr("Freeze screen when taking a screenshot"), key::freezeScreen, false));
  addRow(tr("Crosshair mode:"),
         makeStack(
             {boundPicker(key::crosshair,
                          {{tr("Off"), QStringLiteral("disabled")},
                           {tr("Always"), QStringLiteral("always")}},
                          QStringLiteral("disabled")),
              makeHint(QStringLiteral("Lines across the whole screen while selecting an area."))},
             4));
}

void ScreenshotsTab::fillBackgrounds() {
  const QString stored = storedValue(key::shotBackground, QString()).toString();
  // Clearing and refilling move the current index several times. The blocker keeps those passing
  // states from listeners until the function returns, by which time the stored choice has been
  // selected again.
  const QSignalBlocker quiet(background_);
  background_->clear();
  background_->addItem(tr("None"), QString());
  for (const QString& name : backgroundChoices(presets_, stored)) background_->addItem(name, name);
  showChoice(background_, stored);
}

// Presets made in the editor meanwhile show up when the pane comes back into view.
void ScreenshotsTab::showEvent(QShowEvent* event) {
  // The names must be reread before the refill, since fillBackgrounds() uses the cached list and
  // would otherwise show the old presets.
  presets_ = presetNames();
  fillBackgrounds();
  Page::showEvent(event);
}

}  // namespace orvixel::settings
