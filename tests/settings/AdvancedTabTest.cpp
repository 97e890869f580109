/*
 * Drives the Advanced tab through its real widgets and checks that choices reach the stored
 * settings, and that changes made in the settings show in the widgets. makeTab builds a shown tab
 * whose hooks count library purges and supply recognition languages and command names. The last
 * test opens the file name editor and follows a template from typing or token buttons through
 * storage to the previews.
 */
#include "SettingsFixture.h"

#include "Orvixel/library/FileNames.h"
#include "Orvixel/settings/AdvancedTab.h"
#include "Orvixel/settings/ElidedLabel.h"
#include "Orvixel/settings/FileNameEditor.h"
#include "Orvixel/settings/Popover.h"
#include "Orvixel/settings/RetentionPicker.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvixel::test {
namespace {

using settings::AdvancedTab;
using settings::FileNameEditor;

// The command hint lists these names in this order, so its expected text must change along with
// them.
const QStringList kCommands = {"capture-area",          "capture-window", "capture-fullscreen",
                               "capture-previous-area", "capture-text",   "self-timer",
                               "scrolling-capture",     "record-screen",  "open-settings"};

class AdvancedTabTest : public SettingsTest {
 protected:
  // The list is copied into the hook, so it outlives this call; an empty one tests the fallback.
  std::unique_ptr<AdvancedTab> makeTab(QStringList languages = {"en-US", "de", "zh-Hans"}) {
    settings::SettingsHooks hooks;
    hooks.pruneLibrary = [this] { ++purges; };
    hooks.recognitionLanguages = [languages] { return languages; };
    hooks.urlCommandNames = kCommands;
    auto tab = std::make_unique<AdvancedTab>(hooks);
    // isVisible() on a child is true only while its window is shown, and the hint test relies on
    // that.
    tab->show();
    return tab;
  }
  int purges = 0;
};

TEST_F(AdvancedTabTest, TogglesAndPickersStoreTheirKeys) {
  auto tab = makeTab();
  struct Case {
    const char* key;
    bool initially;
  };
  // Each switch is followed both ways. For suffix2x the click turns true into false in the
  // settings, then writing true back must tick the box again.
  for (const Case& c : {Case{key::askNameAfterCapture, false}, Case{key::suffix2x, true},
                        Case{key::ocrLanguageCorrection, true}, Case{key::ocrDetectLinks, true},
                        Case{key::keepOCRCaptures, false}, Case{key::soonAdvPinCorners, true},
                        Case{key::soonAdvPinShadow, true}, Case{key::soonAdvPinBorder, true},
                        Case{key::soonAdvAllInOne, true}}) {
    SCOPED_TRACE(c.key);
    auto* toggle = child<QCheckBox>(*tab, c.key);
    EXPECT_EQ(toggle->isChecked(), c.initially);
    toggle->click();
    EXPECT_EQ(defaults().value(c.key), QVariant(!c.initially));
    defaults().setValue(c.key, c.initially);
    EXPECT_EQ(toggle->isChecked(), c.initially) << "follows a change made elsewhere";
  }
  auto* clipboard = child<QComboBox>(*tab, key::clipboardMode);
  EXPECT_EQ(labels(clipboard), QStringList({"File & Image (default)", "Image only", "File only"}));
  EXPECT_EQ(clipboard->currentText(), "File & Image (default)");
  choose(clipboard, "File only");
  EXPECT_EQ(defaults().stringValue(key::clipboardMode), "file");
  EXPECT_FALSE(child<QPushButton>(*tab, "resetWarningDialogs")->isEnabled());
  EXPECT_EQ(purges, 0);
}

TEST_F(AdvancedTabTest, RetentionChangesPurgeOnceEach) {
  auto tab = makeTab();
  auto* picker = child<RetentionPicker>(*tab, key::retentionDays)->comboBox();
  EXPECT_EQ(picker->currentText(), "30 days");
  // Forever is stored as 0 days. Going from 30 to 0, again 0, then 7 makes two real changes and so
  // two purges.
  choose(picker, "Forever");
  EXPECT_EQ(defaults().intValue(key::retentionDays), 0);
  EXPECT_EQ(purges, 1);
  choose(picker, "Forever");
  EXPECT_EQ(purges, 1) << "choosing the selected value is no change";
  choose(picker, "7 days");
  EXPECT_EQ(defaults().intValue(key::retentionDays), 7);
  EXPECT_EQ(purges, 2);
}

TEST_F(AdvancedTabTest, LanguagePickerOffersTheRecognizersTagsAfterAutomatic) {
  auto tab = makeTab();
  auto* picker = child<QComboBox>(*tab, key::ocrLanguage);
  // The empty label is the divider between Automatic and the languages.
  EXPECT_EQ(labels(picker), QStringList({"Automatic", "", "English (United States)", "German",
                                         "Chinese (Simplified Han)"}));
  EXPECT_EQ(picker->currentText(), "Automatic");
  choose(picker, "German");
  EXPECT_EQ(defaults().stringValue(key::ocrLanguage), "de");
  // No entry has this tag. The picker clears its choice but must not overwrite the stored value.
  defaults().setValue(key::ocrLanguage, "fr");
  EXPECT_EQ(picker->currentIndex(), -1) << "a value not offered shows no choice";
  EXPECT_EQ(defaults().stringValue(key::ocrLanguage), "fr");
  defaults().setValue(key::ocrLanguage, "");
  EXPECT_EQ(picker->currentIndex(), -1) << "the divider is never selected";

  // A recognizer that reports no languages still leaves English to choose.
  auto fallback = makeTab({});
  EXPECT_EQ(labels(child<QComboBox>(*fallback, key::ocrLanguage)),
            QStringList({"Automatic", "", "English (United States)"}));
  // A tag that cannot be named is shown as it is.
  EXPECT_EQ(AdvancedTab::languageName("xx-YY"), "xx-YY");
}

TEST_F(AdvancedTabTest, CommandHintComesAndGoesWithTheSwitch) {
  auto tab = makeTab();
  auto* hint = child<QLabel>(*tab, "urlCommandsHint");
  EXPECT_FALSE(hint->isVisible());
  child<QCheckBox>(*tab, key::urlSchemeAPI)->click();
  EXPECT_TRUE(defaults().boolValue(key::urlSchemeAPI));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(),
            "For example orvixel://capture-area. Commands: capture-area, capture-window, "
            "capture-fullscreen, capture-previous-area, capture-text, self-timer, "
            "scrolling-capture, record-screen, open-settings.");
  child<QCheckBox>(*tab, key::urlSchemeAPI)->click();
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(AdvancedTabTest, FileNameEditorAppendsTokensResetsAndPreviews) {
  auto tab = makeTab();
  auto* edit = child<QPushButton>(*tab, "editFileName");
  EXPECT_FALSE(tab->editingName());
  edit->click();
  EXPECT_TRUE(tab->editingName());
  FileNameEditor* editor = tab->fileNameEditor();
  auto* reset = child<QPushButton>(*editor, "resetFileName");
  EXPECT_FALSE(reset->isEnabled()) << "disabled for the built-in template";

  // A single key press is enough to store the template; there is no separate save step.
  QTest::keyClicks(editor->field(), " ");
  EXPECT_EQ(defaults().stringValue(key::fileNameTemplate),
            QString::fromLatin1(kBuiltInFileNameTemplate) + ' ');
  EXPECT_TRUE(reset->isEnabled()) << "one trailing space differs";
  reset->click();
  EXPECT_EQ(defaults().stringValue(key::fileNameTemplate), kBuiltInFileNameTemplate);
  EXPECT_EQ(editor->field()->text(), kBuiltInFileNameTemplate);

  // Tokens go to the end of the template as it stands in the settings: "Shot " becomes "Shot %Y",
  // then "Shot %Y%I %p", with no space put between.
  defaults().setValue(key::fileNameTemplate, "Shot ");
  child<QPushButton>(*editor, "token %Y")->click();
  EXPECT_EQ(defaults().stringValue(key::fileNameTemplate), "Shot %Y");
  child<QPushButton>(*editor, "token %I %p")->click();
  EXPECT_EQ(defaults().stringValue(key::fileNameTemplate), "Shot %Y%I %p");

  // The slash and colon become dashes, %% becomes one percent sign, and the unknown %Q stays as
  // typed.
  defaults().setValue(key::fileNameTemplate, "a/b:c 100%% %Q");
  auto* rowPreview = child<settings::ElidedLabel>(*tab, "fileNameRowPreview");
  EXPECT_EQ(rowPreview->fullText(), "a-b-c 100% %Q") << "no extension beside Edit";
  EXPECT_EQ(child<QLabel>(*editor, "fileNamePreview")->text(), "Preview: a-b-c 100% %Q.png");
  defaults().setValue(key::imageFormat, "jpeg");
  // A template of nothing but spaces falls back to a name that starts with Orvixel.
  defaults().setValue(key::fileNameTemplate, "   ");
  EXPECT_TRUE(child<QLabel>(*editor, "fileNamePreview")->text().startsWith("Preview: Orvixel "));
  EXPECT_TRUE(child<QLabel>(*editor, "fileNamePreview")->text().endsWith(".png"));

  // Closing the popover is what ends editing.
  tab->fileNamePopover()->hide();
  EXPECT_FALSE(tab->editingName());
}

}  // namespace
}  // namespace orvixel::test
