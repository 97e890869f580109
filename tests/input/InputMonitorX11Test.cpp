// The desktop-wide click and key monitors against the test desktop, driven by xdotool.

#include "platform/input/ClickMonitor.h"
#include "platform/input/KeyMonitor.h"
#include "tests/support/Eventually.h"
#include "tests/support/XTestWindow.h"
#include "tests/support/XdoTool.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(InputMonitorX11Test, ClicksElsewhereArriveAndClicksOnOurWindowsDoNot) {
  QList<Click> clicks;
  auto monitor = makeClickMonitor([&](const Click& c) { clicks << c; });
  ASSERT_TRUE(monitor);
  // Covers x 600 to 799 and y 400 to 549, so (100, 100) lies outside it and (700, 470) inside.
  auto ours = test::showSolid(Qt::green, QRect(600, 400, 200, 150));
  ASSERT_TRUE(test::xdotool({"mousemove", "100", "100", "click", "3"}));
  // One click arrives as two events, press and then release. Button 3 is the right one, so `left`
  // is false.
  ASSERT_TRUE(test::eventually([&] { return clicks.size() == 2; }));
  EXPECT_TRUE(clicks[0].down);
  EXPECT_FALSE(clicks[0].left);
  EXPECT_FALSE(clicks[1].down);
  ASSERT_TRUE(test::xdotool({"mousemove", "700", "470", "click", "1", "click", "2"}));
  // An event that must not come can't be waited for, so a fixed time is given for it to turn up
  // before counting.
  QTest::qWait(300);
  EXPECT_EQ(clicks.size(), 2);
}

TEST(InputMonitorX11Test, KeysArriveWithTheirModifiersAndKeysForOurWindowsDoNot) {
  QList<KeyPress> keys;
  auto monitor = makeKeyMonitor([&](const KeyPress& k) { keys << k; });
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(test::xdotool({"mousemove", "100", "100"}));
  ASSERT_TRUE(test::xdotool({"key", "ctrl+s", "shift+a", "Return", "F5", "ctrl+alt+super+k"}));
  // Five key strokes give five entries, so releases and modifier keys must not add their own.
  ASSERT_TRUE(test::eventually([&] { return keys.size() == 5; }));
  EXPECT_EQ(keys[0].key, Qt::Key_S);
  EXPECT_EQ(keys[0].text, "s");
  EXPECT_EQ(keys[0].modifiers, Qt::ControlModifier);  // the modifier key itself is no press
  EXPECT_EQ(keys[1].text, "a");                       // the first level, without Shift
  EXPECT_EQ(keys[1].modifiers, Qt::ShiftModifier);
  EXPECT_EQ(keys[2].key, Qt::Key_Return);
  EXPECT_EQ(keys[2].modifiers, Qt::NoModifier);
  // F5 still arrives as a press, but with neither a known key nor text.
  EXPECT_EQ(keys[3].key, Qt::Key_unknown);
  EXPECT_TRUE(keys[3].text.isEmpty());
  EXPECT_EQ(keys[4].modifiers, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

  // Our own focused window: nothing.
  auto ours = test::showSolid(Qt::green, QRect(600, 400, 200, 150));
  ours->activateWindow();
  // Activation goes through the window manager and takes time; keys sent earlier could still go
  // elsewhere.
  ASSERT_TRUE(test::eventually([&] { return ours->isActiveWindow(); }));
  // Drops the five earlier presses, so the list must stay empty from here on.
  keys.clear();
  ASSERT_TRUE(test::xdotool({"key", "ctrl+s", "x"}));
  QTest::qWait(300);
  EXPECT_TRUE(keys.isEmpty());
}

}  // namespace
}  // namespace orvixel
