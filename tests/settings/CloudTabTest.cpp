/*
 * Drives the cloud pane against a fake account service that holds its answers until a test emits
 * released(). The pane reaches the fake through the hooks: a change of the flag arrives by signal,
 * the pane asks for the account, and that coroutine stays suspended until the release. Tests can
 * therefore look at the pane both before and after an answer. After a release they wait with
 * eventually() or process events before they judge the result.
 */
#include "SettingsFixture.h"

#include "Orvixel/core/FileSize.h"
#include "Orvixel/settings/CloudTab.h"
#include "tests/support/Eventually.h"

#include <QCoroSignal>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

namespace orvixel::test {
namespace {

using settings::CloudTab;
using Me = CloudTab::Me;

// The signed-in flag and the account service, each answer held back until the test releases it.
class FakeCloudAccount : public QObject {
  Q_OBJECT

 public:
  // Set directly before makeTab() to start signed in without a signal. Once a pane exists, go
  // through setSignedIn() so that its watcher hears of the change.
  bool signedIn = false;
  // Read when refresh() resumes, not when it is called, so a test may fill it in at any moment
  // before released().
  std::optional<Me> account;
  int signIns = 0;
  int refreshes = 0;
  int signOuts = 0;

  void setSignedIn(bool on) {
    // A repeated value emits nothing, so watchers run once for each real change.
    if (on == signedIn) return;
    signedIn = on;
    emit signedInChanged();
  }

  settings::SettingsHooks::CloudControls controls() {
    settings::SettingsHooks::CloudControls cloud;
    // The callbacks hold a pointer to this fake, which must therefore outlive any pane that may
    // still call them.
    cloud.signedIn = [this] { return signedIn; };
    cloud.setSignedIn = [this](bool on) { setSignedIn(on); };
    cloud.watchSignedIn = [this](QObject* context, std::function<void()> changed) {
      // The context object bounds the connection: Qt drops it when that object is destroyed, so a
      // closed pane is not called back.
      connect(this, &FakeCloudAccount::signedInChanged, context, std::move(changed));
    };
    // Only counts. The flag stays down until the test raises it, as when signing in finishes
    // somewhere else.
    cloud.startSignIn = [this] { ++signIns; };
    cloud.refreshAccount = [this] { return refresh(); };
    cloud.signOut = [this] { return signOut(); };
    cloud.cloudURL = [] { return QUrl("https://cloud.example/base/"); };
    return cloud;
  }

 signals:
  void signedInChanged();
  // Refresh and sign-out wait on the same signal, so one emission answers whatever is suspended at
  // that moment. An emission with nobody waiting is not remembered.
  void released();

 private:
  QCoro::Task<std::optional<Me>> refresh() {
    // Counted before suspending, so the test sees the request while its answer is still held back.
    ++refreshes;
    co_await qCoro(this, &FakeCloudAccount::released);
    co_return account;
  }
  QCoro::Task<> signOut() {
    ++signOuts;
    co_await qCoro(this, &FakeCloudAccount::released);
  }
};

// The stray spaces and the capitals give the clean-up something to do: the pane should show the
// initials BR and the plan as Pro Team.
Me blueRiver() {
  Me me;
  me.name = "  blue river  stone ";
  me.email = "blue@river.example";
  me.plan = "PRO TEAM";
  me.storageUsedBytes = 1'500'000;
  me.storageLimitBytes = 6'000'000;
  return me;
}

class CloudTabTest : public SettingsTest {
 protected:
  std::unique_ptr<CloudTab> makeTab() {
    settings::SettingsHooks hooks;
    hooks.cloud = cloud.controls();
    hooks.openUrl = [this](const QUrl& url) { opened << url; };
    auto tab = std::make_unique<CloudTab>(hooks);
    // Qt reports a child as visible only when its ancestors are shown, and the usage row is
    // checked with isVisible().
    tab->show();
    return tab;
  }
  static QString header(const CloudTab& tab) {
    return child<QStackedWidget>(tab, "accountHeader")->currentWidget()->objectName();
  }

  // A fixture member, so it outlives the tab that each test holds in a local variable.
  FakeCloudAccount cloud;
  QList<QUrl> opened;
};

TEST_F(CloudTabTest, SigningInSwapsTheHeaderAndFetchesTheAccount) {
  auto tab = makeTab();
  EXPECT_EQ(header(*tab), "signInRow");
  EXPECT_EQ(cloud.refreshes, 0) << "nothing is fetched while signed out";
  child<QPushButton>(*tab, "signIn")->click();
  EXPECT_EQ(cloud.signIns, 1);
  EXPECT_EQ(header(*tab), "signInRow") << "the pane waits for the flag";

  cloud.account = blueRiver();
  cloud.setSignedIn(true);
  EXPECT_EQ(header(*tab), "accountBox");
  EXPECT_EQ(cloud.refreshes, 1);
  // Before the answer: a blank disc, one space per line, no usage row.
  EXPECT_EQ(child<QLabel>(*tab, "avatar")->text(), "");
  EXPECT_EQ(child<QLabel>(*tab, "accountName")->text(), " ");
  EXPECT_EQ(child<QLabel>(*tab, "accountEmail")->text(), " ");
  EXPECT_FALSE(child<QWidget>(*tab, "usageRow")->isVisible());

  emit cloud.released();
  ASSERT_TRUE(eventually([&] { return tab->account().has_value(); }));
  EXPECT_EQ(child<QLabel>(*tab, "avatar")->text(), "BR");
  EXPECT_EQ(child<QLabel>(*tab, "accountEmail")->text(), "blue@river.example");
  EXPECT_TRUE(child<QWidget>(*tab, "usageRow")->isVisible());
  EXPECT_EQ(
      child<QLabel>(*tab, "usageLine")->text(),
      "Pro Team plan, " + formatFileSize(1'500'000) + " of " + formatFileSize(6'000'000) + " used");
  // The bar counts in thousandths: 1,500,000 of 6,000,000 bytes is a quarter, hence 250.
  EXPECT_EQ(child<QProgressBar>(*tab, "storageBar")->value(), 250);
  EXPECT_FALSE(child<QPushButton>(*tab, "upgradeToPro")->isEnabled());
  // Lets pending layout work finish, so the pictures show the pane with the usage row in place.
  QCoreApplication::processEvents();
  for (const qreal scale : {1.0, 2.0}) snapshot(*tab, "settings-cloud-signed-in", scale);

  // A refused token elsewhere swaps the header and keeps the account.
  cloud.setSignedIn(false);
  EXPECT_EQ(header(*tab), "signInRow");
  EXPECT_TRUE(tab->account().has_value());
}

TEST_F(CloudTabTest, SignOutWaitsForTheServiceThenClearsFlagAndAccount) {
  cloud.signedIn = true;
  cloud.account = blueRiver();
  auto tab = makeTab();
  // A refresh is already waiting when makeTab() returns, because the pane opened signed in. This
  // release answers it; the later one answers the sign-out.
  emit cloud.released();
  ASSERT_TRUE(eventually([&] { return tab->account().has_value(); }));

  child<QPushButton>(*tab, "signOut")->click();
  EXPECT_EQ(cloud.signOuts, 1);
  EXPECT_EQ(header(*tab), "accountBox") << "nothing changes while the request is under way";
  EXPECT_TRUE(tab->account().has_value());
  emit cloud.released();
  ASSERT_TRUE(eventually([&] { return !cloud.signedIn; }));
  EXPECT_FALSE(tab->account().has_value());
  EXPECT_EQ(header(*tab), "signInRow");
}

// The refresh begun by makeTab() is still suspended when the flag drops. On release it would
// deliver blueRiver(), since the fake reads the account only then, so an empty account() shows
// that the pane discarded the late answer.
TEST_F(CloudTabTest, AStaleRefreshDoesNotOverwriteANewerOne) {
  cloud.signedIn = true;
  auto tab = makeTab();
  cloud.setSignedIn(false);
  cloud.account = blueRiver();
  emit cloud.released();
  QCoreApplication::processEvents();
  EXPECT_FALSE(tab->account().has_value()) << "the run was replaced when the flag changed";
}

TEST_F(CloudTabTest, InitialsUsageAndStorageShare) {
  struct Initials {
    const char* name;
    const char* initials;
  };
  // Three words give two letters, a single word gives one, and a name that is empty or only spaces
  // gives none.
  for (const Initials& c : {Initials{"  blue river  stone ", "BR"}, Initials{"orvixel", "O"},
                            Initials{"", ""}, Initials{"   ", ""}})
    EXPECT_EQ(CloudTab::initials(c.name), c.initials) << c.name;
  Me me;
  me.plan = "pro";
  me.storageUsedBytes = 10;
  me.storageLimitBytes = 0;
  EXPECT_TRUE(CloudTab::usageLine(me).startsWith("Pro plan, "));
  EXPECT_TRUE(CloudTab::usageLine(me).endsWith(" of " + formatFileSize(0) + " used"));
  // With the limit taken as 1, 10 bytes would come to 10,000 thousandths; the result is capped at
  // 1000.
  EXPECT_EQ(CloudTab::usagePermille(me), 1000) << "a limit below 1 counts as 1";
  me.storageUsedBytes = 0;
  EXPECT_EQ(CloudTab::usagePermille(me), 0);
}

TEST_F(CloudTabTest, OptionsStoreTheirKeysAndPagesOpenUnderTheCloudBase) {
  auto tab = makeTab();
  choose(child<QComboBox>(*tab, key::cloudQuality), "Original");
  EXPECT_EQ(defaults().stringValue(key::cloudQuality), "original");
  auto* copy = child<QComboBox>(*tab, key::cloudCopy);
  EXPECT_EQ(labels(copy), QStringList({"Orvixel link", "Direct file link"}));
  choose(copy, "Direct file link");
  // Labels and stored values are separate: this entry is stored as "raw", so rewording a label
  // must not touch the key's value.
  EXPECT_EQ(defaults().stringValue(key::cloudCopy), "raw");
  for (const auto& [name, initially] :
       std::vector<std::pair<const char*, bool>>{{key::cloudCopyAtStart, true},
                                                 {key::cloudRecent, true},
                                                 {key::cloudAskName, false},
                                                 {key::notifyAfterUpload, true}}) {
    auto* toggle = child<QCheckBox>(*tab, name);
    EXPECT_EQ(toggle->isChecked(), initially) << name;
    toggle->click();
    EXPECT_EQ(defaults().value(name), QVariant(!initially)) << name;
  }
  cloud.setSignedIn(true);
  child<QPushButton>(*tab, "manageAccount")->click();
  child<QPushButton>(*tab, "chooseNotifications")->click();
  // Both pages keep the base's own path segment, which a page path starting with a slash would
  // replace when resolved as a URL.
  EXPECT_EQ(opened, QList<QUrl>({QUrl("https://cloud.example/base/settings"),
                                 QUrl("https://cloud.example/base/settings/notifications")}));
}

}  // namespace
}  // namespace orvixel::test

#include "CloudTabTest.moc"
