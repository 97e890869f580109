/*
 * Switches the process-wide taskbar policy and reads back, through the window state that xprop
 * reports, which windows ask to be left out of the taskbar. Both tests work on the same shared
 * presence object, so each sets the policy it needs first and puts Accessory back at the end.
 */
#include "platform/ui/FloatingPanel.h"
#include "platform/ui/TaskbarPresence.h"
#include "tests/support/X11Probe.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// An absent property or a failed xprop run also reads as "not skipping", because the text then
// lacks the atom's name.
bool skipsTaskbar(QWidget& w) {
  return test::windowState(w.winId()).contains("_NET_WM_STATE_SKIP_TASKBAR");
}

TEST(TaskbarPresence, AccessoryKeepsOurWindowsOutOfTheTaskbarAndRegularShowsThem) {
  auto& presence = TaskbarPresence::instance();
  presence.setPolicy(ActivationPolicy::Accessory);
  QWidget history;
  history.resize(300, 200);
  history.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
  EXPECT_TRUE(test::eventually([&] { return skipsTaskbar(history); }));

  presence.setPolicy(ActivationPolicy::Regular);
  EXPECT_TRUE(test::eventually([&] { return !skipsTaskbar(history); }));
  // A window shown later gets the current policy as it appears.
  QWidget settings;
  settings.resize(200, 100);
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  // Polling for an absent state would succeed at once, before the window manager had time to set
  // it, so wait first and look afterwards.
  QTest::qWait(200);
  EXPECT_FALSE(skipsTaskbar(settings));

  presence.setPolicy(ActivationPolicy::Accessory);
  EXPECT_TRUE(test::eventually([&] { return skipsTaskbar(history) && skipsTaskbar(settings); }));
}

TEST(TaskbarPresence, PanelsStayOutOfTheTaskbarUnderEitherPolicy) {
  TaskbarPresence::instance().setPolicy(ActivationPolicy::Regular);
  FloatingPanel panel(PanelLevel::Status);
  panel.resize(100, 40);
  panel.orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_TRUE(test::eventually([&] { return skipsTaskbar(panel); }));
  EXPECT_FALSE(panel.isActiveWindow());
  TaskbarPresence::instance().setPolicy(ActivationPolicy::Accessory);
}

}  // namespace
}  // namespace orvixel
