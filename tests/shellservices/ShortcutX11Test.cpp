/*
 * Sends real key presses to an X display with xdotool and checks that the grabbed shortcuts reach
 * their handlers once per press, and that a key held by another X client is reported as taken. The
 * fixture joins an X11KeyGrabber to the logging fakes and an in-memory defaults store. Events
 * arrive through the Qt event loop, so the tests wait on the log instead of reading it at once.
 */
#include "Orvixel/app/ShortcutHandlers.h"
#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/core/Usage.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/X11KeyGrabber.h"
#include "tests/shellservices/ShellFakes.h"
#include "tests/support/XdoTool.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

class ShortcutX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<MemoryDefaults>();
    store->registerDefaults({{"usageStats", true}});
    previous_ = setDefaults(std::move(store));
    auto grabber = std::make_unique<X11KeyGrabber>();
    // A skip here still runs TearDown, which puts the previous defaults back and resets a facility
    // that is still null.
    if (!grabber->isAvailable()) GTEST_SKIP() << "needs an X display";
    facility = std::make_unique<GlobalShortcuts>(std::move(grabber), defaults());
    registerShortcutHandlers(*facility, {capture, recording, cover, [] {}});
  }
  void TearDown() override {
    facility.reset();
    setDefaults(std::move(previous_));
  }

  // Presses with xdotool, then waits until the handlers settled.
  int areaCapturesAfter(const QStringList& args) {
    EXPECT_TRUE(test::xdotool(args));
    (void)QTest::qWaitFor([&] { return !log.calls.isEmpty(); }, 3000);
    // The first log line ends the wait above; this extra time lets an unwanted second call arrive
    // and be counted. The log is not cleared here, so callers clear it between presses.
    QTest::qWait(300);
    return log.calls.count("captureArea(standard)");
  }
  qint64 areaCount() const {
    qint64 total = 0;
    for (const auto& day : Usage::readCounts()) total += day.value("capture_area");
    return total;
  }

  test::CallLog log;
  test::FakeCaptureController capture{log};
  test::FakeRecordingController recording{log};
  test::FakeDesktopCover cover{log};
  std::unique_ptr<GlobalShortcuts> facility;
  std::unique_ptr<Defaults> previous_;
};

TEST_F(ShortcutX11Test, AltShift4StartsOneAreaCaptureAlsoWithNumLockAndWhenHeld) {
  EXPECT_EQ(areaCapturesAfter({"key", "alt+shift+4"}), 1);
  EXPECT_EQ(log.calls, QStringList{"captureArea(standard)"});
  EXPECT_EQ(areaCount(), 1);

  log.calls.clear();
  // With Num Lock on, X reports one more modifier with each key, which a grab for exactly
  // Alt+Shift does not match. The second toggle below restores the keyboard for the later steps.
  ASSERT_TRUE(test::xdotool({"key", "Num_Lock"}));
  EXPECT_EQ(areaCapturesAfter({"key", "alt+shift+4"}), 1);
  ASSERT_TRUE(test::xdotool({"key", "Num_Lock"}));

  log.calls.clear();
  // Held long enough for the keyboard's auto-repeat to send more presses, which must not start
  // more captures.
  EXPECT_EQ(areaCapturesAfter(
                {"keydown", "alt+shift+4", "sleep", "1.2", "keyup", "4", "keyup", "alt+shift"}),
            1);
  // The usage counts were not cleared along with the log: one each for the plain, the Num Lock and
  // the held press.
  EXPECT_EQ(areaCount(), 3);

  // A recorded combination takes over at once.
  log.calls.clear();
  facility->setCombination(KeyCombination(Qt::Key_F7, Qt::ControlModifier), shortcut::areaUpload());
  ASSERT_TRUE(test::xdotool({"key", "ctrl+F7"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !log.calls.isEmpty(); }, 3000));
  EXPECT_EQ(log.calls, QStringList{"captureArea(upload)"});
}

TEST_F(ShortcutX11Test, ACombinationAnotherClientGrabbedIsReportedAsTaken) {
  // A connection of its own counts as a separate client, and X lets just one client grab a given
  // key with given modifiers.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'y');
  const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  // Waits for the server's answer, so the foreign grab is in place before the facility tries the
  // same key; null means no error.
  ASSERT_EQ(
      xcb_request_check(other, xcb_grab_key_checked(other, 1, root, mods, codes[0],
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
      nullptr);

  facility->setCombination(KeyCombination(Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier),
                           shortcut::openHistory());
  EXPECT_FALSE(facility->isRegistered(shortcut::openHistory()));
  EXPECT_EQ(facility->unavailableNames(allShortcutNames()), QStringList{"openHistory"});
  EXPECT_TRUE(facility->isRegistered(shortcut::captureArea()));  // the others are up again

  xcb_ungrab_key(other, codes[0], root, mods);
  xcb_flush(other);
  free(codes);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(other);
  // No combination is set again after the release, so this answer has to notice by itself that the
  // key is free.
  EXPECT_TRUE(facility->unavailableNames(allShortcutNames()).isEmpty());
}

}  // namespace
}  // namespace orvixel
