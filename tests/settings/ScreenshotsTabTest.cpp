/*
 * Checks the screenshots pane's pickers and toggles against the store. The pickers show labels but
 * store separate values, and a stored value without a matching entry must neither be replaced nor
 * shown as something else. The background picker is built from the saved presets, so its list
 * changes with them.
 */
#include "SettingsFixture.h"

#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/settings/ScreenshotsTab.h"

namespace orvixel::test {
namespace {

using settings::ScreenshotsTab;

class ScreenshotsTabTest : public SettingsTest {};

TEST_F(ScreenshotsTabTest, ShowsTheDefaultsAndStoresEachChoice) {
  ScreenshotsTab tab;
  struct Case {
    const char* key;
    const char* startsAt;
    const char* choice;
    QVariant stored;
  };
  for (const Case& c : {Case{key::imageFormat, "PNG", "JPEG", QVariant("jpeg")},
                        Case{key::selfTimerSeconds, "5 Seconds", "10 Seconds", QVariant(10)},
                        Case{key::crosshair, "Off", "Always", QVariant("always")},
                        Case{key::shotBackground, "None", "None", QVariant("")}}) {
    SCOPED_TRACE(c.key);
    auto* picker = child<QComboBox>(tab, c.key);
    EXPECT_EQ(picker->currentText(), c.startsAt);
    choose(picker, c.choice);
    // Compared as text, so a number matches whether the picker stored it as a number or as a
    // string.
    EXPECT_EQ(defaults().value(c.key).toString(), c.stored.toString());
  }
  for (const char* name :
       {key::shotRetina1x, key::shotBorder, key::shotCursor, key::freezeScreen}) {
    SCOPED_TRACE(name);
    auto* toggle = child<QCheckBox>(tab, name);
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(defaults().boolValue(name));
  }
}

TEST_F(ScreenshotsTabTest, ForeignValueSelectsNothingAndIsKept) {
  // Stored before the pane is built: opening it on a value outside the offered delays must not
  // write a replacement.
  defaults().setValue(key::selfTimerSeconds, 7);
  ScreenshotsTab tab;
  EXPECT_EQ(child<QComboBox>(tab, key::selfTimerSeconds)->currentIndex(), -1);
  EXPECT_EQ(defaults().intValue(key::selfTimerSeconds), 7);
  defaults().setValue(key::imageFormat, "jpeg");
  EXPECT_EQ(child<QComboBox>(tab, key::imageFormat)->currentText(), "JPEG");
}

TEST_F(ScreenshotsTabTest, BackgroundListsSortedPresetsAndAVanishedStoredName) {
  saveBackdropPresets({{"beach", Backdrop{}}, {"Zeta", Backdrop{}}, {"alpha", Backdrop{}}});
  defaults().setValue(key::shotBackground, "Old");
  ScreenshotsTab tab;
  auto* picker = child<QComboBox>(tab, key::shotBackground);
  // The order is case-sensitive: capital Z comes before small a, so Zeta precedes alpha. "Old"
  // matches no preset and is added after the sorted names so that the stored choice can still be
  // shown.
  EXPECT_EQ(labels(picker), (QStringList{"None", "Zeta", "alpha", "beach", "Old"}));
  EXPECT_EQ(picker->currentText(), "Old");
  choose(picker, "None");
  EXPECT_EQ(defaults().stringValue(key::shotBackground), "");
  // "Old" was listed only because it was stored. With another choice made, nothing keeps it in the
  // list.
  EXPECT_EQ(labels(picker), (QStringList{"None", "Zeta", "alpha", "beach"}));

  // Saving replaces the whole set, so the three earlier names must disappear once the pane is
  // shown.
  saveBackdropPresets({{"fresh", Backdrop{}}});
  tab.show();
  EXPECT_EQ(labels(picker), (QStringList{"None", "fresh"})) << "read again when shown";
}

}  // namespace
}  // namespace orvixel::test
