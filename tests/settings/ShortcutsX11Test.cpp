#include "SettingsFixture.h"

#include "Orvixel/settings/ShortcutsTab.h"
#include "platform/input/ShortcutRecorder.h"
#include "platform/input/X11KeyGrabber.h"
#include "tests/support/Eventually.h"
#include "tests/support/XdoTool.h"

#include <QLabel>
#include <QProcess>

namespace orvixel::test {
namespace {

using settings::ShortcutsTab;

const KeyCombination kAltShiftP(Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
const KeyCombination kAltShift5(Qt::Key_5, Qt::AltModifier | Qt::ShiftModifier);

// The shortcuts pane over the display's real key grabs, with a second program holding one.
class ShortcutsX11Test : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto grabber = std::make_unique<X11KeyGrabber>();
    if (!grabber->isAvailable()) GTEST_SKIP() << "needs an X display";
    facility = std::make_unique<GlobalShortcuts>(std::move(grabber), defaults());
    names = {ShortcutName("captureArea"), ShortcutName("captureWindow")};
    facility->onKeyUp(names[0], [] {});
    facility->onKeyUp(names[1], [this] { ++windowCaptures; });
  }
  void TearDown() override {
    if (other.state() != QProcess::NotRunning) {
      other.closeWriteChannel();
      other.waitForFinished(5000);
    }
  }

  // Starts the other program and waits until it holds Alt+Shift+<key>.
  testing::AssertionResult grabElsewhere(const QString& key) {
    other.start(QStringLiteral(GRAB_KEY_CHILD), {key});
    if (!other.waitForReadyRead(5000) || !other.readAll().startsWith("grabbed"))
      return testing::AssertionFailure() << "the other client did not grab";
    return testing::AssertionSuccess();
  }

  std::unique_ptr<ShortcutsTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.shortcutNames = names;
    hooks.shortcuts = facility.get();
    auto tab = std::make_unique<ShortcutsTab>(hooks);
    tab->show();
    return tab;
  }

  static void record(ShortcutRecorder* recorder, Qt::Key key) {
    recorder->startRecording();
    QTest::keyClick(recorder, key, Qt::AltModifier | Qt::ShiftModifier);
  }

  std::unique_ptr<GlobalShortcuts> facility;
  QList<ShortcutName> names;
  QProcess other;
  int windowCaptures = 0;
};

TEST_F(ShortcutsX11Test, ACombinationAnotherProgramGrabbedIsReportedAndARecordedOneWorksAtOnce) {
  ASSERT_TRUE(grabElsewhere("p"));
  auto tab = makeTab();
  auto* recorder = child<ShortcutRecorder>(*tab, "captureWindow");
  auto* warning = child<QLabel>(*tab, "captureWindow-taken");
  EXPECT_FALSE(warning->isVisibleTo(tab.get()));

  record(recorder, Qt::Key_P);
  EXPECT_EQ(facility->combination(names[1]), kAltShiftP);
  EXPECT_TRUE(warning->isVisibleTo(tab.get()));
  EXPECT_EQ(warning->text(),
            "Another app uses this shortcut, so it won't work. Pick a different one.");
  EXPECT_FALSE(child<QLabel>(*tab, "captureArea-taken")->isVisibleTo(tab.get()));

  // The other program lets go: the next test finds the combination free and ours is held.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(5000));
  tab->refreshUnavailable();
  EXPECT_FALSE(warning->isVisibleTo(tab.get()));
  EXPECT_TRUE(facility->isRegistered(names[1]));

  // A newly recorded combination answers the keyboard without a restart, also while the pane
  // (one of our own windows) has the focus.
  record(recorder, Qt::Key_5);
  EXPECT_EQ(facility->combination(names[1]), kAltShift5);
  EXPECT_FALSE(warning->isVisibleTo(tab.get()));
  EXPECT_FALSE(facility->isSuspended());
  EXPECT_TRUE(facility->isRegistered(names[1]));
  ASSERT_TRUE(xdotool({"key", "alt+shift+5"}));
  EXPECT_TRUE(eventually([this] { return windowCaptures == 1; }, 3000));
}

}  // namespace
}  // namespace orvixel::test
