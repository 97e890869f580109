/*
 * Exercises the general pane through fake hooks that record played sounds, opened addresses and
 * the folder chooser's starting point. The tests go both ways: a click or a choice must reach the
 * store, and a value written to the store must show in the open pane. They also cover controls
 * that depend on one another, such as the shutter picker on the capture sound and the hint on the
 * menu bar icon.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/GeneralTab.h"
#include "Orvixel/settings/Soon.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace orvixel::test {
namespace {

using settings::GeneralTab;

class GeneralTabTest : public SettingsTest {
 protected:
  std::unique_ptr<GeneralTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.playShutterSound = [this](const QString& name) { played << name; };
    // Stands in for the folder dialog: it notes where the dialog would open and answers at once
    // with whatever the test put in chosen.
    hooks.chooseFolder = [this](const QString& start) {
      chooserStart = start;
      return chosen;
    };
    hooks.openUrl = [this](const QUrl& url) { opened << url; };
    return std::make_unique<GeneralTab>(hooks);
  }

  // Matches the whole visible text, ellipsis included. A miss is recorded as a failure and gives
  // null.
  static QAction* menuItem(QToolButton* button, const QString& text) {
    for (QAction* action : button->menu()->actions())
      if (action->text() == text) return action;
    ADD_FAILURE() << qPrintable(text);
    return nullptr;
  }

  QStringList played;
  QString chooserStart;
  QString chosen;
  QList<QUrl> opened;
};

// The checkbox is on when either key is true, so false and true show as checked. The first click
// writes false to both and the second true to both, after which the keys agree.
TEST_F(GeneralTabTest, PlaySoundsReadsEitherKeyAndWritesBoth) {
  defaults().setValue(key::captureSound, false);
  defaults().setValue(key::playSounds, true);
  auto tab = makeTab();
  auto* play = child<QCheckBox>(*tab, "playSounds");
  auto* shutter = child<QComboBox>(*tab, key::shutterSound);
  EXPECT_TRUE(play->isChecked());
  EXPECT_FALSE(shutter->isEnabledTo(tab.get())) << "the shutter follows captureSound alone";

  play->click();
  EXPECT_FALSE(defaults().boolValue(key::captureSound));
  EXPECT_FALSE(defaults().boolValue(key::playSounds));
  play->click();
  EXPECT_TRUE(defaults().boolValue(key::captureSound));
  EXPECT_TRUE(defaults().boolValue(key::playSounds));
  EXPECT_TRUE(shutter->isEnabledTo(tab.get()));
}

TEST_F(GeneralTabTest, ShutterChoicePlaysAPreviewButTheStartingValueDoesNot) {
  defaults().setValue(key::shutterSound, "soft");
  auto tab = makeTab();
  auto* shutter = child<QComboBox>(*tab, key::shutterSound);
  EXPECT_EQ(shutter->currentText(), "Soft");
  EXPECT_TRUE(played.isEmpty());
  choose(shutter, "Classic");
  EXPECT_EQ(defaults().stringValue(key::shutterSound), "classic");
  // choose() changes the index and also emits activated(), yet one choice must play exactly one
  // preview.
  EXPECT_EQ(played, QStringList{"classic"});
  // Written straight to the store, so the picker moves without a user's activation.
  defaults().setValue(key::shutterSound, "default");
  EXPECT_EQ(shutter->currentText(), "Default");
  EXPECT_EQ(played.size(), 1) << "a change made elsewhere is no preview";
}

TEST_F(GeneralTabTest, HidingTheIconShowsHowToGetBack) {
  auto tab = makeTab();
  auto* show = child<QCheckBox>(*tab, key::showMenuBarIcon);
  auto* hint = child<QLabel>(*tab, "menuBarHint");
  // The pane is never shown in this test, so isVisible() would be false either way. isVisibleTo()
  // asks whether the hint would appear if the pane did.
  EXPECT_FALSE(hint->isVisibleTo(tab.get()));
  show->click();
  EXPECT_FALSE(defaults().boolValue(key::showMenuBarIcon));
  EXPECT_TRUE(hint->isVisibleTo(tab.get()));
  show->click();
  EXPECT_FALSE(hint->isVisibleTo(tab.get()));
}

TEST_F(GeneralTabTest, ExportFolderChooserAndLabel) {
  const QString home = QDir::homePath();
  defaults().setValue(key::saveFolder, home + "/Desktop");
  auto tab = makeTab();
  auto* button = child<QToolButton>(*tab, key::saveFolder);
  EXPECT_EQ(button->text(), "~/Desktop");

  // An empty answer stands for a cancelled dialog, and the stored folder must survive it.
  chosen.clear();
  menuItem(button, "Choose…")->trigger();
  EXPECT_EQ(chooserStart, home + "/Desktop");
  EXPECT_EQ(defaults().stringValue(key::saveFolder), home + "/Desktop") << "cancelled";

  // The trailing slash is there to be dropped: the key and the button both end up without it.
  chosen = "/srv/shots/";
  menuItem(button, "Choose…")->trigger();
  EXPECT_EQ(defaults().stringValue(key::saveFolder), "/srv/shots");
  EXPECT_EQ(button->text(), "/srv/shots") << "outside the home folder: the full path";

  menuItem(button, "Show in Folder")->trigger();
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/srv/shots")});
  // Shares the home folder's prefix but not the separator after it. With a home of /home/a this is
  // /home/ax/y, which a plain prefix test would wrongly shorten to ~x/y.
  EXPECT_EQ(GeneralTab::abbreviatedPath(home + "x/y"), home + "x/y") << "a sibling of home";
}

TEST_F(GeneralTabTest, AfterCaptureTableBindsElevenToggles) {
  auto tab = makeTab();
  auto* table = child<QWidget>(*tab, "afterCaptureTable");
  const auto toggles = table->findChildren<QCheckBox*>();
  ASSERT_EQ(toggles.size(), 11);
  // Collects the labels whose whole text is an em dash (U+2014), so other labels in the table are
  // not counted.
  const QStringList dashes = [&] {
    QStringList out;
    for (QLabel* label : table->findChildren<QLabel*>())
      if (label->text() == QString(QChar(0x2014))) out << label->text();
    return out;
  }();
  EXPECT_EQ(dashes.size(), 3);
  EXPECT_EQ(table->findChildren<settings::Soon*>().size(), 2);

  struct Case {
    const char* key;
    bool initially;
  };
  // Five of the eleven toggles, chosen from both starting states. The lookup goes through the
  // table, which also proves that each of them sits inside it.
  for (const Case& c : {Case{key::quickAccessAfterShot, true}, Case{key::copyAfterRecording, false},
                        Case{key::annotateAfterShot, false}, Case{key::soonAfterPinShot, false},
                        Case{key::soonAfterVideoEditorRec, false}}) {
    SCOPED_TRACE(c.key);
    auto* toggle = child<QCheckBox>(*table, c.key);
    EXPECT_EQ(toggle->isChecked(), c.initially);
    toggle->click();
    EXPECT_EQ(defaults().value(c.key), QVariant(!c.initially));
  }
  auto* hide = child<QCheckBox>(*tab, key::hideDesktopIcons);
  hide->click();
  EXPECT_TRUE(defaults().boolValue(key::hideDesktopIcons));
}

}  // namespace
}  // namespace orvixel::test
