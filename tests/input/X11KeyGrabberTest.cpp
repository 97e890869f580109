#include "platform/input/X11KeyGrabber.h"
#include "tests/support/XdoTool.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

const KeyCombination kAltShift4(Qt::Key_4, Qt::AltModifier | Qt::ShiftModifier);

// Waits until the spy saw `count` emissions, then a little longer to catch extra ones.
int settle(QSignalSpy& spy, int count) {
  (void)QTest::qWaitFor([&] { return spy.count() >= count; }, 3000);
  QTest::qWait(300);
  return spy.count();
}

class X11KeyGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!grabber.isAvailable()) GTEST_SKIP() << "needs an X display";
  }
  X11KeyGrabber grabber;
};

TEST_F(X11KeyGrabberTest, OnePressIsOneReleaseWithLocksAndWhenHeld) {
  ASSERT_EQ(grabber.grab(kAltShift4), KeyGrabber::Result::Grabbed);
  QSignalSpy spy(&grabber, &KeyGrabber::released);
  QSignalSpy downs(&grabber, &KeyGrabber::pressed);

  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  ASSERT_EQ(settle(spy, 1), 1);
  ASSERT_EQ(downs.count(), 1);
  EXPECT_EQ(downs.at(0).at(0).value<KeyCombination>(), kAltShift4);
  EXPECT_EQ(spy.at(0).at(0).value<KeyCombination>(), kAltShift4);

  ASSERT_TRUE(test::xdotool({"key", "Num_Lock"}));
  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  ASSERT_TRUE(test::xdotool({"key", "Num_Lock"}));
  EXPECT_EQ(settle(spy, 2), 2);

  ASSERT_TRUE(test::xdotool({"key", "Caps_Lock"}));
  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  ASSERT_TRUE(test::xdotool({"key", "Caps_Lock"}));
  EXPECT_EQ(settle(spy, 3), 3);

  ASSERT_TRUE(test::xdotool(
      {"keydown", "alt+shift+4", "sleep", "1.5", "keyup", "4", "keyup", "alt+shift"}));
  EXPECT_EQ(settle(spy, 4), 4);
  EXPECT_EQ(downs.count(), 4) << "a held key goes down once";

  // A modifier lifted first releases the combination at once; the key's own release adds nothing.
  ASSERT_TRUE(test::xdotool({"keydown", "alt+shift+4", "keyup", "shift"}));
  EXPECT_EQ(settle(spy, 5), 5);
  ASSERT_TRUE(test::xdotool({"keyup", "4", "keyup", "alt"}));
  EXPECT_EQ(settle(spy, 6), 5);
  EXPECT_EQ(downs.count(), 5);
  for (const auto& emission : spy) EXPECT_EQ(emission.at(0).value<KeyCombination>(), kAltShift4);

  // Other combinations on the same key do not fire.
  ASSERT_TRUE(test::xdotool({"key", "alt+4"}));
  EXPECT_EQ(settle(spy, 6), 5);

  grabber.ungrab(kAltShift4);
  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  EXPECT_EQ(settle(spy, 6), 5);
}

TEST_F(X11KeyGrabberTest, AChangedKeyboardMapMovesTheGrab) {
  ASSERT_EQ(grabber.grab(kAltShift4), KeyGrabber::Result::Grabbed);
  QSignalSpy spy(&grabber, &KeyGrabber::released);
  // The 4 moves to a spare keycode; xdotool then types it there.
  ASSERT_EQ(
      QProcess::execute("xmodmap", {"-e", "keycode 13 = F13", "-e", "keycode 200 = 4 dollar"}), 0);
  QTest::qWait(300);
  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  const int count = settle(spy, 1);
  QProcess::execute("xmodmap", {"-e", "keycode 200 =", "-e", "keycode 13 = 4 dollar"});
  QTest::qWait(300);
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(test::xdotool({"key", "alt+shift+4"}));
  EXPECT_EQ(settle(spy, 2), 2);  // and back
  grabber.ungrab(kAltShift4);
}

TEST_F(X11KeyGrabberTest, CombinationOwnedByAnotherClientIsTaken) {
  // A second connection is another client of the server.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'p');
  ASSERT_TRUE(codes);
  const uint16_t mods = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
  xcb_generic_error_t* error =
      xcb_request_check(other, xcb_grab_key_checked(other, 1, root, mods, codes[0],
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  const KeyCombination taken(Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(grabber.grab(taken), KeyGrabber::Result::Taken);

  // Checked, so the server has let go before our grab asks: requests of two clients reach it in
  // no fixed order.
  ASSERT_EQ(xcb_request_check(other, xcb_ungrab_key_checked(other, codes[0], root, mods)), nullptr);
  free(codes);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(other);
  EXPECT_EQ(grabber.grab(taken), KeyGrabber::Result::Grabbed);
  grabber.ungrab(taken);
}

}  // namespace
}  // namespace orvixel
