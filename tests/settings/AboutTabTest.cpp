/*
 * Drives the About tab with made-up program information and hooks that record calls instead of
 * acting. The fixture swaps the global Info for a MemoryInfo and puts the former one back
 * afterwards. The tests click the tab's buttons and switches, then compare the recorded URLs,
 * crash reporting changes and usage flushes, and the stored settings.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/AboutTab.h"
#include "platform/info/Info.h"

#include <QLabel>
#include <QPushButton>

namespace orvixel::test {
namespace {

using settings::AboutTab;
using settings::SettingsHooks;

class AboutTabTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto values = std::make_unique<MemoryInfo>(
        QMap<QString, QString>{{InfoKey::version, "2.4"},
                               {InfoKey::build, "311"},
                               {InfoKey::website, "https://orvixel.example"},
                               {InfoKey::contact, "hello@orvixel.example"},
                               {InfoKey::copyright, "© Makers"}});
    // setInfo takes ownership below, so this plain pointer lets tests remove entries later. It is
    // good only until TearDown installs the former Info.
    info_ = values.get();
    previous_ = setInfo(std::move(values));
  }
  void TearDown() override { setInfo(std::move(previous_)); }

  SettingsHooks hooks() {
    // The updater hook stays unset here, which makes the tab show its development text; a test
    // that wants the update controls sets it.
    SettingsHooks h;
    h.openUrl = [this](const QUrl& url) { opened << url; };
    h.setCrashReporting = [this](bool on) { crash << on; };
    h.flushUsage = [this] { ++flushes; };
    return h;
  }

  std::unique_ptr<Info> previous_;
  MemoryInfo* info_ = nullptr;
  QList<QUrl> opened;
  QList<bool> crash;
  int flushes = 0;
};

TEST_F(AboutTabTest, VersionLineFallsBackToZeroForEachMissingPart) {
  EXPECT_EQ(AboutTab::versionLine(), "2.4 (311)");
  info_->remove(InfoKey::build);
  EXPECT_EQ(AboutTab::versionLine(), "2.4 (0)");
  // The build is already gone, so both parts now read 0.
  info_->remove(InfoKey::version);
  EXPECT_EQ(AboutTab::versionLine(), "0 (0)");
}

TEST_F(AboutTabTest, WithoutAnUpdaterTheDevelopmentTextStandsInForTheControls) {
  AboutTab tab(hooks());
  EXPECT_EQ(child<QLabel>(tab, "updatesOff")->text(), "Updates are off in development builds.");
  EXPECT_EQ(tab.findChild<QPushButton*>("checkForUpdates"), nullptr);
  EXPECT_EQ(child<QLabel>(tab, "versionLine")->text(), "2.4 (311)");
  EXPECT_EQ(child<QLabel>(tab, "copyright")->text(), "© Makers");
  child<QPushButton>(tab, "visitWebsite")->click();
  // The contact is stored as a bare address; the button adds mailto: to it.
  child<QPushButton>(tab, "contactUs")->click();
  EXPECT_EQ(opened,
            QList<QUrl>({QUrl("https://orvixel.example"), QUrl("mailto:hello@orvixel.example")}));
}

TEST_F(AboutTabTest, AutomaticUpdatesSwitchSetsBothUpdaterFlags) {
  bool checks = true;
  bool downloads = true;
  int checkNow = 0;
  SettingsHooks h = hooks();
  // The controls work on this test's local variables. Both flags start true, so one click must
  // turn both off.
  h.updater = [&]() -> std::optional<SettingsHooks::UpdaterControls> {
    return SettingsHooks::UpdaterControls{[&] { ++checkNow; }, [&] { return checks; },
                                          [&](bool on) { checks = on; },
                                          [&](bool on) { downloads = on; }};
  };
  AboutTab tab(h);
  EXPECT_EQ(tab.findChild<QLabel*>("updatesOff"), nullptr);
  auto* automatic = child<QCheckBox>(tab, "autoUpdate");
  EXPECT_TRUE(automatic->isChecked()) << "read from the updater";
  automatic->click();
  EXPECT_FALSE(checks);
  EXPECT_FALSE(downloads);
  EXPECT_FALSE(defaults().value("autoUpdate").isValid()) << "the pane stores nothing of its own";
  child<QPushButton>(tab, "checkForUpdates")->click();
  EXPECT_EQ(checkNow, 1);
}

TEST_F(AboutTabTest, PrivacySwitchesStoreAndActAfterStoring) {
  AboutTab tab(hooks());
  EXPECT_TRUE(crash.isEmpty()) << "the starting value acts on nothing";
  auto* reports = child<QCheckBox>(tab, key::crashReports);
  EXPECT_TRUE(reports->isChecked());
  // The first click switches off and the second on, so the hook must have seen exactly false, then
  // true.
  reports->click();
  EXPECT_FALSE(defaults().boolValue(key::crashReports));
  reports->click();
  EXPECT_EQ(crash, QList<bool>({false, true}));

  // This is data to clear: switching statistics off must delete the counts and the install id
  // without a flush, and switching on again flushes once.
  defaults().setValue(key::usageCounts, QVariantMap{{"2026-01-01", QVariantMap{{"upload", 2}}}});
  defaults().setValue(key::usageInstallId, "abc");
  auto* stats = child<QCheckBox>(tab, key::usageStats);
  stats->click();
  EXPECT_FALSE(defaults().boolValue(key::usageStats));
  EXPECT_FALSE(defaults().hasUserValue(key::usageCounts));
  EXPECT_FALSE(defaults().hasUserValue(key::usageInstallId));
  EXPECT_EQ(flushes, 0);
  stats->click();
  EXPECT_TRUE(defaults().boolValue(key::usageStats));
  EXPECT_EQ(flushes, 1);
}

}  // namespace
}  // namespace orvixel::test
