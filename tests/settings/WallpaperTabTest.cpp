/*
 * Checks the wallpaper settings pane in both directions: clicks on its widgets must reach the
 * defaults store, and values written to the store must show in the widgets. Widgets are found by
 * the settings key they edit, and the single options of a group by the value they stand for. The
 * image chooser is replaced by a hook that returns whatever the test has put in the fixture. The
 * pane is shown as soon as it is made, because several checks ask for real visibility.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/ElidedLabel.h"
#include "Orvixel/settings/WallpaperTab.h"

#include <QColorDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

namespace orvixel::test {
namespace {

using settings::WallpaperTab;

class WallpaperTabTest : public SettingsTest {
 protected:
  std::unique_ptr<WallpaperTab> makeTab() {
    settings::SettingsHooks hooks;
    // The hook reads the member at each click, so a test can change the answer after the pane is
    // built. Left unset, it plays a dialog the user cancelled.
    hooks.chooseImage = [this] { return chosen; };
    auto tab = std::make_unique<WallpaperTab>(hooks);
    tab->show();
    return tab;
  }
  template <typename T>
  static T* choice(const QWidget& tab, const char* key, const char* value) {
    // Looks up the group by its key first and the option inside it second, so two groups may use
    // the same value name.
    return child<T>(*child<QWidget>(tab, key), value);
  }
  QString chosen;
};

TEST_F(WallpaperTabTest, DefaultsShowTheDesktopPictureWithATransparentWindowBackground) {
  auto tab = makeTab();
  EXPECT_TRUE((choice<QRadioButton>(*tab, key::wallpaperMode, "desktop")->isChecked()));
  EXPECT_TRUE(child<QCheckBox>(*tab, key::wallpaperKeepOnSpaces)->isEnabled());
  EXPECT_FALSE(child<QWidget>(*tab, "wallpaperImageRow")->isVisible());
  EXPECT_FALSE(child<QPushButton>(*tab, key::wallpaperColor)->isVisible());
  EXPECT_TRUE((choice<QToolButton>(*tab, key::windowBackground, "transparent")->isChecked()));
  auto* padding = child<QSlider>(*tab, key::windowPadding);
  // The slider is disabled while the background is transparent but still shows its value of 2.
  EXPECT_FALSE(padding->isEnabled());
  EXPECT_EQ(padding->value(), 2);
}

TEST_F(WallpaperTabTest, ModesShowTheirRowsAndTheImageChooserStoresThePath) {
  auto tab = makeTab();
  choice<QRadioButton>(*tab, key::wallpaperMode, "custom")->click();
  EXPECT_EQ(defaults().stringValue(key::wallpaperMode), "custom");
  EXPECT_TRUE(child<QWidget>(*tab, "wallpaperImageRow")->isVisible());
  EXPECT_FALSE(child<QCheckBox>(*tab, key::wallpaperKeepOnSpaces)->isEnabled());
  auto* name = child<settings::ElidedLabel>(*tab, "wallpaperFileName");
  EXPECT_EQ(name->fullText(), "No image chosen");

  auto* choose = child<QPushButton>(*tab, "chooseImage");
  choose->click();
  // Asks for a user value rather than comparing text, so a registered default could not hide a
  // write.
  EXPECT_FALSE(defaults().hasUserValue(key::wallpaperPath)) << "a cancel changes nothing";
  chosen = "/pictures/a very long name of a beach at dusk with the sea in front.png";
  choose->click();
  EXPECT_EQ(defaults().stringValue(key::wallpaperPath), chosen);
  EXPECT_EQ(name->fullText(), "a very long name of a beach at dusk with the sea in front.png");
  // A width of 120 is too narrow for the name, so text() is shortened while fullText() keeps the
  // whole. The ending must survive so the file type stays readable.
  name->resize(120, name->height());
  EXPECT_TRUE(name->text().contains(QChar(0x2026))) << "shortened in the middle";
  EXPECT_TRUE(name->text().endsWith(".png"));

  choice<QRadioButton>(*tab, key::wallpaperMode, "color")->click();
  EXPECT_FALSE(child<QWidget>(*tab, "wallpaperImageRow")->isVisible());
  EXPECT_TRUE(child<QPushButton>(*tab, key::wallpaperColor)->isVisible());
  EXPECT_EQ(defaults().stringValue(key::wallpaperPath), chosen) << "switching keeps the image";

  // Written behind the open pane's back. A mode that matches no option must leave all three
  // unchecked, although "color" was checked a moment ago.
  defaults().setValue(key::wallpaperMode, "elsewhere");
  for (const char* value : {"desktop", "custom", "color"})
    EXPECT_FALSE((choice<QRadioButton>(*tab, key::wallpaperMode, value)->isChecked())) << value;
}

TEST_F(WallpaperTabTest, ColourPanelStoresUpperCaseHexAndUnreadableColoursShowGray) {
  defaults().setValue(key::wallpaperMode, "color");
  auto tab = makeTab();
  child<QPushButton>(*tab, key::wallpaperColor)->click();
  ASSERT_NE(tab->colorPanel(), nullptr);
  EXPECT_FALSE(tab->colorPanel()->testOption(QColorDialog::ShowAlphaChannel));
  // The colour is stored as soon as it changes in the panel, without the panel being accepted.
  tab->colorPanel()->setCurrentColor(QColor(255, 0, 0));
  EXPECT_EQ(defaults().stringValue(key::wallpaperColor), "#FF0000");
  struct Case {
    const char* stored;
    QColor shown;
  };
  // Six hex digits are read with or without the leading "#", so both spellings give red 214, green
  // 222 and blue 230. Five digits are no colour here and fall back to gray.
  for (const Case& c :
       {Case{"D6DEE6", QColor(0xD6, 0xDE, 0xE6)}, Case{"#D6DEE6", QColor(0xD6, 0xDE, 0xE6)},
        Case{"#D6DEE", QColor(Qt::gray)}}) {
    defaults().setValue(key::wallpaperColor, c.stored);
    EXPECT_EQ(WallpaperTab::shownColor(), c.shown) << c.stored;
  }
  EXPECT_EQ(defaults().stringValue(key::wallpaperColor), "#D6DEE") << "showing writes nothing";
}

TEST_F(WallpaperTabTest, PaddingFollowsTheWindowBackgroundAndStoresWholeSteps) {
  auto tab = makeTab();
  auto* padding = child<QSlider>(*tab, key::windowPadding);
  choice<QToolButton>(*tab, key::windowBackground, "wallpaper")->click();
  EXPECT_EQ(defaults().stringValue(key::windowBackground), "wallpaper");
  EXPECT_TRUE(padding->isEnabled());
  EXPECT_EQ(padding->minimum(), 0);
  EXPECT_EQ(padding->maximum(), 6);
  // Zero is a valid padding and has to be stored as such, not taken for a missing value.
  padding->setValue(0);
  EXPECT_EQ(defaults().value(key::windowPadding), QVariant(0));
  // The other direction: a fractional type in the store still lands on the whole step 4.
  defaults().setValue(key::windowPadding, 4.0);
  EXPECT_EQ(padding->value(), 4);
  auto* shadow = child<QCheckBox>(*tab, key::windowShadow);
  EXPECT_TRUE(shadow->isChecked());
  shadow->click();
  EXPECT_FALSE(defaults().boolValue(key::windowShadow));
}

}  // namespace
}  // namespace orvixel::test
