/*
 * Checks which open windows keep the program's presence on the taskbar and which window a request
 * for history or settings brings up. The tests make plain widgets that carry an identifier, close
 * them or ask for a window, and then read the policy from a fake taskbar. The presenter, the
 * defaults and the saved open action are shared by the whole process, so the fixture resets or
 * hides what a test may have left behind.
 */
#include "Orvixel/app/OrvixelApp.h"
#include "Orvixel/app/Windows.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/session/SingleInstance.h"
#include "platform/ui/WindowPresenter.h"
#include "tests/support/FakeTaskbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QTest>
#include <QWidget>

#include <memory>

namespace orvixel {
namespace {

class WindowsTest : public testing::Test {
 protected:
  // The memory store goes in before registerDefaults, so what the tests register and write stays
  // out of the real settings. The policy starts at Regular so that a drop to Accessory shows up as
  // a change.
  void SetUp() override {
    previous_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    installWindowCloseObserver(taskbar_);
    setSavedOpenWindowAction({});
    taskbar_.setPolicy(ActivationPolicy::Regular);
  }
  void TearDown() override {
    // The presenter outlives the test. A window of its own left visible would count in a later
    // test that asks whether anything is on the screen.
    for (const QString& id : WindowPresenter::instance().identifiers())
      if (QWidget* w = WindowPresenter::instance().window(id)) w->hide();
    setDefaults(std::move(previous_));
  }

  // The fixture owns the widget, so the returned pointer stays valid after close(), which just
  // hides a widget that lacks the delete-on-close attribute.
  QWidget* window(const QString& identifier, bool visible = true) {
    auto w = std::make_unique<QWidget>();
    setWindowIdentifier(w.get(), identifier);
    if (visible) w->show();
    owned_.push_back(std::move(w));
    return owned_.back().get();
  }
  // Closes a window as the user would and lets the close observer run.
  static void closeAndSettle(QWidget* w) {
    w->close();
    QTest::qWait(10);
  }

  ActivationPolicy policy() const { return taskbar_.policy(); }

  // Declared ahead of owned_, so it is destroyed after the widgets and is still there for the
  // close observer while they go.
  test::FakeTaskbar taskbar_;
  std::vector<std::unique_ptr<QWidget>> owned_;
  std::unique_ptr<Defaults> previous_;
};

// Identifiers are compared with their case: "history" and "app-history-1" count, "History" does
// not.
TEST_F(WindowsTest, OnlyVisibleCountedWindowsKeepTheTaskbarPresence) {
  QWidget* settings = window("Settings");
  QWidget* history = window("history");
  QWidget* prefixed = window("app-history-1");
  QWidget* editor = window("editor");
  QWidget* hiddenHistory = window("history", false);
  QWidget* plain = window("");
  QWidget* otherCase = window("History");

  EXPECT_TRUE(keepsDockIcon(settings, nullptr));
  EXPECT_TRUE(keepsDockIcon(history, nullptr));
  EXPECT_TRUE(keepsDockIcon(prefixed, nullptr));
  // The second argument names a window to leave out of the count, here the very window being asked
  // about.
  EXPECT_FALSE(keepsDockIcon(history, history));
  EXPECT_FALSE(keepsDockIcon(hiddenHistory, nullptr));
  EXPECT_FALSE(keepsDockIcon(plain, nullptr));
  EXPECT_FALSE(keepsDockIcon(otherCase, nullptr));
  EXPECT_TRUE(keepsDockIcon(editor, nullptr));
  defaults().setValue(key::annDockIcon, false);
  EXPECT_FALSE(keepsDockIcon(editor, nullptr));
}

TEST_F(WindowsTest, ClosingTheLastCountedWindowDropsThePresence) {
  QWidget* settings = window("Settings");
  QWidget* history = window("history");
  QWidget* permission = window("");  // a presenter window carries no identifier
  closeAndSettle(history);
  EXPECT_EQ(policy(), ActivationPolicy::Regular);
  closeAndSettle(settings);
  EXPECT_EQ(policy(), ActivationPolicy::Accessory);
  EXPECT_TRUE(permission->isVisible());
}

TEST_F(WindowsTest, AnEditorWindowCountsOnlyWhileTheSettingSaysSo) {
  QWidget* editor = window("editor");
  QWidget* settings = window("Settings");
  defaults().setValue(key::annDockIcon, false);
  closeAndSettle(settings);
  EXPECT_EQ(policy(), ActivationPolicy::Accessory);

  // Put back by hand, because the close above lowered it. The update below therefore shows that a
  // visible editor keeps Regular, not that it would raise the policy from Accessory.
  taskbar_.setPolicy(ActivationPolicy::Regular);
  defaults().setValue(key::annDockIcon, true);
  updateDockIconPolicy(nullptr);
  EXPECT_EQ(policy(), ActivationPolicy::Regular);
  closeAndSettle(editor);
  EXPECT_EQ(policy(), ActivationPolicy::Accessory);
}

TEST_F(WindowsTest, HistoryWithoutTheTrayOpensTheFallbackWindowThatDoesNotCount) {
  // Starting from Accessory makes the Regular below proof that opening the window raised the
  // policy. SetUp left the saved action empty, which is what leads openHistoryWindow to the
  // fallback.
  taskbar_.setPolicy(ActivationPolicy::Accessory);
  openHistoryWindow();
  QWidget* fallback = WindowPresenter::instance().window(kHistoryFallback);
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(fallback->isVisible());
  EXPECT_EQ(windowIdentifier(fallback), QString());
  EXPECT_EQ(fallback->size(), QSize(kHistoryWidth, kHistoryHeight));
  EXPECT_EQ(policy(), ActivationPolicy::Regular);  // its view switches the presence on

  openSettingsWindow();
  QWidget* settings = WindowPresenter::instance().window("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(windowIdentifier(settings), QString(kSettingsScene));
  closeAndSettle(settings);
  EXPECT_EQ(policy(), ActivationPolicy::Accessory);
  EXPECT_TRUE(fallback->isVisible());

  // A second request shows the same window again.
  fallback->hide();
  openHistoryWindow();
  EXPECT_EQ(WindowPresenter::instance().window(kHistoryFallback), fallback);
}

TEST_F(WindowsTest, HistoryGoesThroughTheTraysSavedActionOnceItExists) {
  QStringList opened;
  setSavedOpenWindowAction([&](const QString& id) { opened << id; });
  openHistoryWindow();
  EXPECT_EQ(opened, QStringList{"history"});

  openScene("history");
  QWidget* scene = WindowPresenter::instance().window("history");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(windowIdentifier(scene), QString("history"));
  openScene("history");
  EXPECT_EQ(WindowPresenter::instance().window("history"), scene);
  EXPECT_TRUE(hasVisibleWindow());
  // The action holds a reference to the local list, so it must be gone before the test returns. If
  // an ASSERT returns early, the next SetUp clears it.
  setSavedOpenWindowAction({});
}

TEST_F(WindowsTest, ReopenOpensSettingsOnlyWithoutAVisibleWindow) {
  SingleInstance lone(QDBusConnection(QStringLiteral("no-bus")), QStringLiteral("test.name"));
  OrvixelApp app(lone, taskbar_);
  QWidget* history = window("history");
  // The window is null until settings is first presented, and may exist but be hidden if an
  // earlier test in this process opened it, so both are checked.
  auto settingsShown = [] {
    QWidget* settings = WindowPresenter::instance().window("settings");
    return settings && settings->isVisible();
  };
  app.reopen();
  EXPECT_FALSE(settingsShown());
  history->hide();
  app.reopen();
  EXPECT_TRUE(settingsShown());
}

TEST_F(WindowsTest, WithoutATrayOnScreenHistoryOpensTheFallbackWindow) {
  qputenv("XCTestConfigurationFilePath", "");  // scenes only, no services
  // Both values of the setting must end the same way. The test checks the saved action and opens
  // no window: an empty action is what sends openHistoryWindow to the fallback.
  for (bool showIcon : {false, true}) {
    defaults().setValue(key::showMenuBarIcon, showIcon);
    SingleInstance lone(QDBusConnection(QStringLiteral("no-bus")), QStringLiteral("test.name"));
    OrvixelApp app(lone, taskbar_);
    app.launch({});
    EXPECT_TRUE(app.stoppedEarly());
    EXPECT_FALSE(savedOpenWindowAction()) << showIcon;  // this desktop has no tray host
  }
  // The environment belongs to the process, so a variable left set would reach the tests that run
  // later.
  qunsetenv("XCTestConfigurationFilePath");
}

}  // namespace
}  // namespace orvixel
