/*
 * Checks the recording pane, which is split into sections switched by buttons, with fake device
 * lists behind the hooks. Tests change the lists while the pane is open to see that it fetches
 * them again and leaves a stored value alone when no entry matches it. Others cover the toggles,
 * the popover with the click options, and the section, which belongs to the open pane and is not
 * stored.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/Popover.h"
#include "Orvixel/settings/RecordingTab.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace orvixel::test {
namespace {

using settings::RecordingTab;
using Device = settings::SettingsHooks::Device;

class RecordingTabTest : public SettingsTest {
 protected:
  std::unique_ptr<RecordingTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.microphones = [this] {
      // Counts the fetches, so a test can prove that the pane asked again instead of keeping its
      // first list.
      ++micLists;
      return mics;
    };
    hooks.cameras = [this] { return cameras; };
    auto tab = std::make_unique<RecordingTab>(hooks);
    tab->show();
    return tab;
  }
  // Switches section as a user would, lets the pending layout events run, then fits the pane to
  // its new content. snapshot() takes the picture's size from the widget, so the order matters.
  void show(RecordingTab& tab, const char* section) {
    child<QToolButton>(tab, section)->click();
    QCoreApplication::processEvents();
    tab.adjustSize();
  }
  // The first part is the id that gets stored, the second the label shown. The order is not
  // alphabetical, so a picker that sorted its entries would be caught.
  QList<Device> mics{{"usb-mic", "USB Microphone"}, {"built-in", "Built-in Audio"}};
  QList<Device> cameras{{"/dev/video2", "Webcam C920"}};
  int micLists = 0;
};

TEST_F(RecordingTabTest, OpensOnGeneralWithTheDefaultsAndEachToggleStoresItsKey) {
  auto tab = makeTab();
  EXPECT_EQ(tab->section(), "general");
  struct Case {
    const char* key;
    bool initially;
  };
  // Each row is clicked once and left flipped, so the controls are off when the hint is checked
  // after the loop.
  for (const Case& c :
       {Case{key::recordShowControls, true}, Case{key::recordMenuBarTime, true},
        Case{key::recordRetina1x, false}, Case{key::soonRecDnd, false},
        Case{key::recordCursor, true}, Case{key::recordClicks, true}, Case{key::recordKeys, false},
        Case{key::recordRememberArea, false}, Case{key::recordDim, false},
        Case{key::recordCountdown, true}, Case{key::keysShortcutsOnly, true}}) {
    SCOPED_TRACE(c.key);
    auto* toggle = child<QCheckBox>(*tab, c.key);
    EXPECT_EQ(toggle->isChecked(), c.initially);
    toggle->click();
    EXPECT_EQ(defaults().value(c.key), QVariant(!c.initially));
  }
  auto* hint = child<QLabel>(*tab, "controlsHint");
  EXPECT_TRUE(hint->isVisibleTo(tab.get())) << "controls were just turned off";
  // A second click turns the controls back on, and the hint has to go again.
  child<QCheckBox>(*tab, key::recordShowControls)->click();
  EXPECT_FALSE(hint->isVisibleTo(tab.get()));
}

TEST_F(RecordingTabTest, ClickOptionsPopoverChoosesColourAndSize) {
  auto tab = makeTab();
  child<QPushButton>(*tab, "clickOptions")->click();
  // Looked up only after the click on the options button; its pickers are then searched for inside
  // the popover itself.
  auto* popover = child<settings::Popover>(*tab, "clickOptionsPopover");
  EXPECT_TRUE(popover->isVisible());
  auto* colour = child<QComboBox>(*popover, key::clickColor);
  EXPECT_EQ(labels(colour), QStringList({"Accent", "Red", "Yellow", "Green", "Blue"}));
  EXPECT_EQ(colour->currentText(), "Accent");
  choose(colour, "Green");
  EXPECT_EQ(defaults().stringValue(key::clickColor), "green");
  auto* size = child<QComboBox>(*popover, key::clickSize);
  EXPECT_EQ(size->currentText(), "Medium");
  choose(size, "Large");
  // The size is stored as a number, not as its label: Large is 32.
  EXPECT_EQ(defaults().intValue(key::clickSize), 32);
}

TEST_F(RecordingTabTest, VideoSectionListsDevicesAfterSystemDefaultAndKeepsUnknownValues) {
  auto tab = makeTab();
  show(*tab, "video");
  EXPECT_EQ(tab->section(), "video");
  auto* fps = child<QComboBox>(*tab, key::recordFPS);
  EXPECT_EQ(labels(fps), QStringList({"10 fps", "24 fps", "30 fps", "60 fps"}));
  EXPECT_EQ(fps->currentText(), "30 fps");
  EXPECT_EQ(child<QComboBox>(*tab, key::record1080p)->currentText(), "Up to 1080p (smaller files)");
  // The microphone picker has a row that appears only while recording the microphone is on, unlike
  // the camera picker below.
  EXPECT_FALSE(child<QWidget>(*tab, "microphoneRow")->isVisibleTo(tab.get()));

  auto* camera = child<QComboBox>(*tab, key::cameraDeviceID);
  EXPECT_TRUE(camera->isVisibleTo(tab.get())) << "shown whether the bubble is on or off";
  EXPECT_EQ(labels(camera), QStringList({"System default", "Webcam C920"}));
  EXPECT_EQ(camera->currentText(), "System default");
  choose(camera, "Webcam C920");
  // The device's id is stored, not its label, so the choice does not depend on the wording.
  EXPECT_EQ(defaults().stringValue(key::cameraDeviceID), "/dev/video2");

  child<QCheckBox>(*tab, key::recordMic)->click();
  EXPECT_TRUE(child<QWidget>(*tab, "microphoneRow")->isVisibleTo(tab.get()));
  auto* mic = child<QComboBox>(*tab, key::micDeviceID);
  EXPECT_EQ(labels(mic), QStringList({"System default", "USB Microphone", "Built-in Audio"}))
      << "in the system's order";

  // The camera goes away: at the next change the picker shows no choice and the key stays.
  const int before = micLists;
  cameras.clear();
  // This one write does two jobs. It is the change that makes the pane fetch its devices again,
  // and 25 is not among the offered rates, so the rate picker has nothing to select.
  defaults().setValue(key::recordFPS, 25);
  EXPECT_GT(micLists, before) << "the lists are fetched again on a change";
  EXPECT_EQ(fps->currentIndex(), -1);
  EXPECT_EQ(defaults().intValue(key::recordFPS), 25);
  // Index -1 and not "System default": showing the first entry would claim a choice that the key
  // does not hold. The id stays stored for when the camera returns.
  EXPECT_EQ(camera->currentIndex(), -1);
  EXPECT_EQ(defaults().stringValue(key::cameraDeviceID), "/dev/video2");
  QCoreApplication::processEvents();
  for (const qreal scale : {1.0, 2.0}) snapshot(*tab, "settings-recording-video", scale);
}

TEST_F(RecordingTabTest, GifSectionAndSectionsStartOverWithThePane) {
  auto tab = makeTab();
  show(*tab, "gif");
  EXPECT_EQ(child<QComboBox>(*tab, key::gifFPS)->currentText(), "15 fps");
  EXPECT_EQ(child<QComboBox>(*tab, key::gifWidth)->currentText(), "800 px");
  choose(child<QComboBox>(*tab, key::gifWidth), "1280 px");
  EXPECT_EQ(defaults().intValue(key::gifWidth), 1280);
  EXPECT_TRUE(child<QCheckBox>(*tab, key::gifOptimize)->isChecked());
  for (const qreal scale : {1.0, 2.0}) snapshot(*tab, "settings-recording-gif", scale);
  EXPECT_FALSE(defaults().value("recordingSection").isValid()) << "the section is not stored";
  // The first pane is still open on its gif section, yet a new one starts on general: the section
  // is kept per pane.
  auto again = makeTab();
  EXPECT_EQ(again->section(), "general");
}

}  // namespace
}  // namespace orvixel::test
