/*
 * Drives the shortcuts settings pane over a fake key grabber, so a test can declare a combination
 * taken by another program. The fixture builds the shortcut store over the fake, gives four names
 * a key-up handler and hands store and names to the pane through its hooks. Tests act on widgets
 * found by object name, then read the outcome from the store, the warning labels or the pane. What
 * is taken has to be set before the pane tests its combinations, which it does when shown, after a
 * recorded change and after restoring defaults.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/KeyBox.h"
#include "Orvixel/settings/ShortcutsTab.h"
#include "platform/input/FakeKeyGrabber.h"
#include "platform/input/ShortcutRecorder.h"

#include <QLabel>
#include <QPushButton>

namespace orvixel::test {
namespace {

using settings::ShortcutsTab;

const KeyCombination kAltShift4(Qt::Key_4, Qt::AltModifier | Qt::ShiftModifier);

class ShortcutsTabTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto fake = std::make_unique<FakeKeyGrabber>();
    // The raw pointer is taken before the move, since the facility owns the grabber from the next
    // line on; it stays usable while the facility lives.
    grabber = fake.get();
    facility = std::make_unique<GlobalShortcuts>(std::move(fake), defaults());
    // Two names carry a default combination and two have none, so restoring can be seen both to
    // bring keys back and to clear them. Tests refer to these entries by position, so the order
    // matters.
    names = {ShortcutName("captureArea", kAltShift4),
             ShortcutName("captureFullscreen",
                          KeyCombination(Qt::Key_3, Qt::AltModifier | Qt::ShiftModifier)),
             ShortcutName("captureWindow"), ShortcutName("ocr")};
    for (const ShortcutName& name : names) facility->onKeyUp(name, [] {});
  }

  std::unique_ptr<ShortcutsTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.shortcutNames = names;
    hooks.shortcuts = facility.get();
    auto tab = std::make_unique<ShortcutsTab>(hooks);
    tab->show();
    return tab;
  }

  bool warned(const ShortcutsTab& tab, const QString& name) {
    return child<QLabel>(tab, name + "-taken")->isVisibleTo(&tab);
  }

  FakeKeyGrabber* grabber = nullptr;
  std::unique_ptr<GlobalShortcuts> facility;
  QList<ShortcutName> names;
};

TEST_F(ShortcutsTabTest, WarnsUnderATakenCombinationUntilItIsCleared) {
  // Set before the pane exists, because the first test of the combinations runs when makeTab shows
  // it.
  grabber->takeElsewhere(kAltShift4);
  auto tab = makeTab();
  EXPECT_EQ(tab->unavailable(), QSet<QString>{"captureArea"}) << "tested when shown";
  EXPECT_TRUE(warned(*tab, "captureArea"));
  EXPECT_FALSE(warned(*tab, "captureFullscreen"));
  EXPECT_FALSE(warned(*tab, "ocr")) << "no combination, never reported";
  EXPECT_TRUE(facility->isRegistered(names[1])) << "the trial put the registration back";

  auto* recorder = child<ShortcutRecorder>(*tab, "captureArea");
  recorder->startRecording();
  // Backspace during a recording clears the combination instead of becoming the new one.
  QTest::keyClick(recorder, Qt::Key_Backspace);
  EXPECT_FALSE(facility->combination(names[0]).has_value());
  EXPECT_FALSE(warned(*tab, "captureArea")) << "the change runs the test again";
}

TEST_F(ShortcutsTabTest, RestoreDefaultsAndTakingOverTheDesktopKeys) {
  auto tab = makeTab();
  // A name the system sheet has no key for gets its own combination, to show later that "use"
  // leaves it alone.
  facility->setCombination(KeyCombination(Qt::Key_O, Qt::ControlModifier), names[3]);

  tab->askSystem();
  auto* sheet = tab->findChild<settings::SystemShortcutsSheet*>();
  ASSERT_NE(sheet, nullptr);
  child<QPushButton>(*sheet, "use")->click();
  EXPECT_EQ(facility->combination(names[1]), KeyCombination(Qt::Key_Print, Qt::NoModifier));
  EXPECT_EQ(facility->combination(names[0]), KeyCombination(Qt::Key_Print, Qt::ShiftModifier));
  EXPECT_EQ(facility->combination(names[2]), KeyCombination(Qt::Key_Print, Qt::AltModifier));
  EXPECT_EQ(facility->combination(names[3]), KeyCombination(Qt::Key_O, Qt::ControlModifier))
      << "other names are untouched";
  EXPECT_FALSE(sheet->isVisible());

  // Area holds Shift+Print by now, so taking Alt+Shift+4 warns of nothing until the restore gives
  // that default back.
  grabber->takeElsewhere(kAltShift4);
  child<QPushButton>(*tab, "restoreShortcuts")->click();
  EXPECT_EQ(facility->combination(names[0]), kAltShift4);
  EXPECT_FALSE(facility->combination(names[2]).has_value());
  EXPECT_FALSE(facility->combination(names[3]).has_value());
  EXPECT_TRUE(warned(*tab, "captureArea")) << "restoring runs the test again";
}

TEST_F(ShortcutsTabTest, ListsFixedAndPlaceholderKeysWithoutInput) {
  auto tab = makeTab();
  QStringList keys;
  for (const settings::KeyBox* box : tab->findChildren<settings::KeyBox*>()) {
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    // Repeated texts are kept, which lets the placeholder boxes be counted below.
    keys << box->text();
  }
  EXPECT_EQ(ShortcutsTab::annotateToolKeys().size(), 16u);
  for (const auto& [title, key] : ShortcutsTab::annotateToolKeys()) EXPECT_TRUE(keys.contains(key));
  EXPECT_EQ(keys.count("Record shortcut"), 12) << "one box per command still to come";
  EXPECT_EQ(tab->findChildren<ShortcutRecorder*>().size(), names.size());
  tab->resize(700, tab->sizeHint().height());
  for (const qreal scale : {1.0, 2.0}) snapshot(*tab, "settings-shortcuts-pane", scale);
}

}  // namespace
}  // namespace orvixel::test
