/*
 * Checks the quick access pane: automatic closing, placement and the save button's hint. A hook
 * counts how often the pane asks for the panel to be settled, so tests can tell options that move
 * it from those that are merely stored. Several controls translate between what they show and what
 * the key holds, and the tests check both directions.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/QuickAccessTab.h"

#include <QLabel>
#include <QSlider>

namespace orvixel::test {
namespace {

using settings::QuickAccessTab;

class QuickAccessTabTest : public SettingsTest {
 protected:
  std::unique_ptr<QuickAccessTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.settleQuickAccess = [this] { ++settles; };
    auto tab = std::make_unique<QuickAccessTab>(hooks);
    tab->show();
    return tab;
  }
  int settles = 0;
};

// One key carries both the switch and the interval, with 0 meaning off. Switching off therefore
// overwrites the interval, and the pane has to recall it: the key goes 30, 60, 0 and back to 60.
TEST_F(QuickAccessTabTest, AutoCloseRemembersTheLastInterval) {
  auto tab = makeTab();
  auto* enable = child<QCheckBox>(*tab, "autoCloseEnable");
  auto* interval = child<QComboBox>(*tab, key::overlayAutoCloseSeconds);
  EXPECT_FALSE(enable->isChecked());
  EXPECT_FALSE(interval->isEnabled());
  // The picker already offers the interval that switching on will store, although automatic
  // closing is still off.
  EXPECT_EQ(interval->currentText(), "30 seconds");
  EXPECT_FALSE(child<QComboBox>(*tab, key::autoCloseAction)->isEnabled());

  enable->click();
  EXPECT_EQ(defaults().intValue(key::overlayAutoCloseSeconds), 30);
  EXPECT_TRUE(interval->isEnabled());
  choose(interval, "1 minute");
  EXPECT_EQ(defaults().intValue(key::overlayAutoCloseSeconds), 60);
  enable->click();
  EXPECT_EQ(defaults().intValue(key::overlayAutoCloseSeconds), 0);
  EXPECT_FALSE(interval->isEnabled());
  enable->click();
  EXPECT_EQ(defaults().intValue(key::overlayAutoCloseSeconds), 60);
}

TEST_F(QuickAccessTabTest, OpeningWithAStoredIntervalRestoresIt) {
  defaults().setValue(key::overlayAutoCloseSeconds, 10);
  auto tab = makeTab();
  auto* enable = child<QCheckBox>(*tab, "autoCloseEnable");
  EXPECT_TRUE(enable->isChecked());
  EXPECT_EQ(child<QComboBox>(*tab, key::overlayAutoCloseSeconds)->currentText(), "10 seconds");
  // Off and on again passes through 0. Getting 10 back shows that the remembered interval came
  // from the store at opening and not from the usual 30.
  enable->click();
  enable->click();
  EXPECT_EQ(defaults().intValue(key::overlayAutoCloseSeconds), 10);
}

TEST_F(QuickAccessTabTest, PlacementChangesSettleThePanelAndStoreTheirValues) {
  auto tab = makeTab();
  EXPECT_EQ(settles, 0) << "the starting values move nothing";
  choose(child<QComboBox>(*tab, key::overlayCorner), "Top right");
  EXPECT_EQ(defaults().stringValue(key::overlayCorner), "topRight");
  // A checkbox over a key that holds text: unchecking it stores "main" rather than false.
  auto* follow = child<QCheckBox>(*tab, key::overlayDisplay);
  EXPECT_TRUE(follow->isChecked());
  follow->click();
  EXPECT_EQ(defaults().stringValue(key::overlayDisplay), "main");
  child<QSlider>(*tab, key::overlaySize)->setValue(4);
  EXPECT_EQ(defaults().intValue(key::overlaySize), 4);
  // Corner, display and size have each changed once, and each change settles the panel exactly
  // once.
  EXPECT_EQ(settles, 3);
  defaults().setValue(key::closeAfterCopy, false);
  EXPECT_EQ(settles, 3) << "other options are read where they are used";
  EXPECT_FALSE(child<QCheckBox>(*tab, key::closeAfterCopy)->isChecked());

  // A value the checkbox does not know shows as unchecked.
  defaults().setValue(key::overlayDisplay, "elsewhere");
  EXPECT_FALSE(follow->isChecked());
}

TEST_F(QuickAccessTabTest, SaveButtonHintFollowsTheChoice) {
  auto tab = makeTab();
  auto* hint = child<QLabel>(*tab, "saveButtonHint");
  // The hint describes what Alt does, which is the opposite of a plain press, so it must change
  // along with the choice.
  EXPECT_EQ(hint->text(), "Press with Alt to choose the destination.");
  choose(child<QComboBox>(*tab, key::saveButton), "Ask where to save");
  EXPECT_EQ(defaults().stringValue(key::saveButton), "ask");
  EXPECT_EQ(hint->text(), "Press with Alt to save to the export location instead.");
}

}  // namespace
}  // namespace orvixel::test
