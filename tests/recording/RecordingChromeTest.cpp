// The decorations of a running recording: click rings, the keystroke display and the camera
// bubble, driven through their test doubles.

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/BubbleLayers.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/permissions/Permissions.h"
#include "platform/session/ScreenLock.h"
#include "platform/ui/FloatingPanel.h"
#include "platform/ui/PanelSystem.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakePanelSystem.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orvixel {
namespace {

// Drives the click rings, the keystroke display and the camera bubble with fake input, then checks
// their state, geometry and pixels. The fixtures based on this class run on in-memory preferences:
// the ones in force before are kept during the test and put back afterwards, so stored sizes and
// switches don't leak between tests. The fakes hand their callbacks or a raw pointer back to the
// test, which then plays the user or the camera. Label texts and picture arithmetic need no
// preferences and are tested without the fixture.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
  }
  void TearDown() override { setDefaults(std::move(previous_)); }

  std::unique_ptr<Defaults> previous_;
};

// ---- Click rings
// ---------------------------------------------------------------------------------

// A monitor the test presses buttons through.
struct FakeClicks {
  // Set when the rings ask the factory for their monitor; a test presses a button by calling it.
  ClickMonitor::Handler handler;
  // The returned lambda captures this, so the FakeClicks object must stay in place and live until
  // the rings have called it. The monitor it returns does nothing by itself here.
  ClickRipples::MonitorFactory factory() {
    return [this](ClickMonitor::Handler h) {
      handler = std::move(h);
      return std::make_unique<ClickMonitor>();
    };
  }
};

using ClickRipplesTest = ChromeTest;

// Names match by exact case, and anything outside the table gets the accent colour, the empty name
// included.
TEST_F(ClickRipplesTest, ColourNamesAndRadiiFollowTheirTables) {
  const QColor accent = ClickRipples::colorForName(QStringLiteral("accent"));
  EXPECT_EQ(ClickRipples::colorForName("red"), QColor(255, 59, 48));
  EXPECT_EQ(ClickRipples::colorForName("yellow"), QColor(255, 204, 0));
  EXPECT_EQ(ClickRipples::colorForName("green"), QColor(40, 205, 65));
  EXPECT_EQ(ClickRipples::colorForName("blue"), QColor(0, 122, 255));
  for (const char* other : {"Red", "purple", ""})
    EXPECT_EQ(ClickRipples::colorForName(other), accent);

  // Finite numbers are clamped to 16 to 32 and keep their fraction: 10 gives 16, 40 gives 32, 24.5
  // stays. Values that are missing, not finite or not numeric give 22 instead of a limit, so
  // infinity doesn't become 32.
  const std::pair<QVariant, double> radii[] = {
      {22, 22},     {16, 16},      {10, 16},     {-4, 16},         {40, 32},
      {24.5, 24.5}, {qQNaN(), 22}, {qInf(), 22}, {QVariant(), 22}, {QStringLiteral("wide"), 22},
  };
  for (const auto& [stored, radius] : radii)
    EXPECT_EQ(ClickRipples::radiusFor(stored), radius) << stored.toString().toStdString();
}

// The argument is the ring's age in seconds. Over 0.55 s the scale grows by 0.9, from 0.35 to
// 1.25, so linear growth would give 0.8 at 0.275 s and the ring must already be larger than that.
TEST_F(ClickRipplesTest, RingGrowsFromAThirdToAQuarterMoreAndFadesOut) {
  EXPECT_DOUBLE_EQ(ClickRipples::lookAt(0).scale, 0.35);
  EXPECT_DOUBLE_EQ(ClickRipples::lookAt(0).opacity, 1);
  const ClickRipples::Look half = ClickRipples::lookAt(0.275);
  EXPECT_GT(half.scale, 0.35 + 0.9 / 2);  // ease-out: more than half grown at half time
  EXPECT_LT(half.opacity, 0.5);
  EXPECT_NEAR(ClickRipples::lookAt(0.55).scale, 1.25, 1e-9);
  EXPECT_NEAR(ClickRipples::lookAt(0.55).opacity, 0, 1e-9);
  // Past its life the look has scale 0, while at 0.55 s itself the ring still has its full size
  // and no opacity.
  EXPECT_EQ(ClickRipples::lookAt(0.6).scale, 0);  // gone
}

TEST_F(ClickRipplesTest, PressesOnTheCoveredScreenMakeRingsThatGoAwayAfterTheirTime) {
  const QRectF screen = frameOfScreen(screenList().front());
  FakeClicks clicks;
  // Declared after the fake monitor, so the rings are destroyed first and the captured pointer
  // stays valid.
  ClickRipples ripples(screen, clicks.factory());
  ASSERT_TRUE(clicks.handler);
  EXPECT_TRUE(ripples.panel()->isClickThrough());
  EXPECT_EQ(ripples.panel()->level(), PanelLevel::AboveOverlay);
  EXPECT_EQ(ripples.panel()->geometry(), toQt(screen).toAlignedRect());

  // Only presses count: releases do not.
  clicks.handler(Click{true, true, 0});
  clicks.handler(Click{false, true, 0});
  clicks.handler(Click{true, false, 0});
  EXPECT_EQ(ripples.ringCount(), 2);

  // The bottom and left edges are on the screen, the top and right ones off it.
  const QPointF corners[] = {
      screen.topLeft(), {screen.right(), screen.top()}, {screen.left(), screen.bottom()}};
  // Of the next four positions only this one counts, which takes the total from 2 to 3. The
  // rectangle has y pointing up, so topLeft(), with the smallest y, is the lower left corner of
  // the screen.
  ripples.showRippleAt(corners[0], false);
  ripples.showRippleAt(corners[1], false);
  ripples.showRippleAt(corners[2], true);
  ripples.showRippleAt(screen.center() + QPointF(screen.width(), 0), false);  // another display
  EXPECT_EQ(ripples.ringCount(), 3);

  QElapsedTimer clock;
  clock.start();
  // Rings go away by themselves while the event loop runs. The lower bound of 550 ms below is the
  // 0.55 s life that lookAt() describes.
  ASSERT_TRUE(test::eventually([&] { return ripples.ringCount() == 0; }, 3000));
  EXPECT_GE(clock.elapsed(), 550);
}

// ---- Keystrokes
// ----------------------------------------------------------------------------------

KeyPress press(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
  KeyPress p;
  p.key = key;
  p.text = text;
  p.modifiers = modifiers;
  return p;
}

// Letter key codes are those of the capitals, so the key is upper-cased while the text stays as
// given, even with Shift. Digits are unchanged by toUpper(), so '1' works too.
KeyPress letter(char c, Qt::KeyboardModifiers modifiers = {}) {
  return press(static_cast<Qt::Key>(QChar(c).toUpper().unicode()), QString(QChar(c)), modifiers);
}

// Lets Qt write the modifiers with a helper key A and cuts off that last character, for example
// "Ctrl+A" to "Ctrl+". Expected labels thus follow the platform's own names and order of
// modifiers.
QString prefixOf(Qt::KeyboardModifiers modifiers) {
  const QString whole =
      QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
  return whole.chopped(1);
}

// Shift alone leaves a character as typing; Control, Alt or Meta makes it a shortcut. Named keys
// such as Return, Space and the arrows count as shortcuts even without a modifier, and a key Qt
// doesn't know is labelled by its text in upper case.
TEST(KeyLabelTest, NamesKeysAndTellsShortcutsFromTyping) {
  const Qt::KeyboardModifiers all =
      Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
  struct Case {
    KeyPress press;
    QString label;  // empty: no label
    bool shortcut;
  };
  const Case cases[] = {
      {letter('a'), "A", false},
      {letter('1'), "1", false},
      {letter('a', Qt::ShiftModifier), prefixOf(Qt::ShiftModifier) + "A", false},
      {letter('s', Qt::ControlModifier), prefixOf(Qt::ControlModifier) + "S", true},
      {letter('k', all), prefixOf(all) + "K", true},
      {letter('x', Qt::AltModifier), prefixOf(Qt::AltModifier) + "X", true},
      {letter('x', Qt::MetaModifier), prefixOf(Qt::MetaModifier) + "X", true},
      {press(Qt::Key_Return, "\r"), "↩", true},
      {press(Qt::Key_Enter, "\r"), "↩", true},
      {press(Qt::Key_Tab, "\t"), "⇥", true},
      {press(Qt::Key_Backspace, ""), "⌫", true},
      {press(Qt::Key_Delete, ""), "⌦", true},
      {press(Qt::Key_Escape, ""), "esc", true},
      {press(Qt::Key_Space, " "), "Space", true},
      {press(Qt::Key_Left, ""), "←", true},
      {press(Qt::Key_Right, ""), "→", true},
      {press(Qt::Key_Down, ""), "↓", true},
      {press(Qt::Key_Up, ""), "↑", true},
      {press(Qt::Key_Home, ""), "↖", true},
      {press(Qt::Key_End, ""), "↘", true},
      {press(Qt::Key_PageUp, ""), "⇞", true},
      {press(Qt::Key_PageDown, ""), "⇟", true},
      {press(Qt::Key_Up, "", Qt::ShiftModifier), prefixOf(Qt::ShiftModifier) + "↑", true},
      {press(Qt::Key_unknown, "é"), "É", false},
      {press(Qt::Key_unknown, ""), "", false},  // F-keys and the like type nothing
  };
  for (const Case& c : cases) {
    const std::optional<KeyLabel> label = KeystrokeHUD::keyLabel(c.press);
    // No label must come back as an empty optional, not as a label with empty text. The continue
    // keeps the checks below from dereferencing it.
    if (c.label.isEmpty()) {
      EXPECT_FALSE(label) << c.press.text.toStdString();
      continue;
    }
    ASSERT_TRUE(label) << c.label.toStdString();
    EXPECT_EQ(label->text(), c.label);
    EXPECT_EQ(label->shortcut, c.shortcut) << c.label.toStdString();
  }
}

// A monitor the test types through, and the screen lock it asks.
class KeystrokeHUDTest : public ChromeTest {
 protected:
  // The preference is written first so that the new display starts with it. Each call replaces
  // handler_, so type() reaches the display made last. The lock is passed as a plain pointer to a
  // member of the fixture, so the display must not outlive the test. The result can be null, and
  // callers check it before use.
  std::unique_ptr<KeystrokeHUD> make(bool shortcutsOnly) {
    defaults().setValue(key::keysShortcutsOnly, shortcutsOnly);
    KeystrokeHUD::Sources sources;
    sources.monitor = [this](KeyMonitor::Handler h) {
      handler_ = std::move(h);
      return std::make_unique<KeyMonitor>();
    };
    sources.lock = &lock_;
    return KeystrokeHUD::make(QRectF(100, 50, 800, 500), std::move(sources));
  }
  // Calls the handler directly, so the keys have been dealt with when this returns and the model
  // can be checked without waiting.
  void type(const QList<KeyPress>& keys) {
    for (const KeyPress& k : keys) handler_(k);
  }
  QList<KeyPress> word(const char* letters) {
    QList<KeyPress> keys;
    for (const char* c = letters; *c; ++c) keys << letter(*c);
    return keys;
  }

  KeyMonitor::Handler handler_;
  FakeScreenLock lock_;
};

TEST_F(KeystrokeHUDTest, PanelSitsCentredAboveTheBottomAndTakesNoClicks) {
  // 600 × 64, centred, 28 above the lower edge: x = 100 + 800 / 2 - 300 = 200 and y = 50 + 28 =
  // 78.
  EXPECT_EQ(KeystrokeHUD::frameFor(QRectF(100, 50, 800, 500)), QRectF(200, 78, 600, 64));
  // An area narrower than the panel neither shrinks nor shifts it: 0 + 100 - 300 = -200, so it
  // sticks out on both sides.
  EXPECT_EQ(KeystrokeHUD::frameFor(QRectF(0, 0, 200, 100)), QRectF(-200, 28, 600, 64));
  auto hud = make(true);
  ASSERT_TRUE(hud);
  EXPECT_TRUE(hud->panel()->isClickThrough());
  EXPECT_EQ(hud->panel()->geometry(), toQt(QRectF(200, 78, 600, 64)).toAlignedRect());
  EXPECT_FALSE(hud->model().visible());
}

TEST_F(KeystrokeHUDTest, TypedTextAndShortcutsFollowTheRules) {
  const KeyPress ctrlC = letter('c', Qt::ControlModifier);
  const QString ctrl = prefixOf(Qt::ControlModifier);
  struct Case {
    const char* what;
    bool shortcutsOnly;
    QList<QList<KeyPress>> steps;
    // One entry for each step, so both lists must have the same length. A step may hold several
    // keys, and only the text after its last key is compared.
    QStringList texts;  // after each step
  };
  // A shortcut replaces the text, and the next typed character starts afresh: "Hello", then
  // Ctrl+C, then "X". Only the first character of typed text is capitalised; later ones stay as
  // typed, hence the small "c" after the second Shift. In shortcuts-only mode a plain letter
  // leaves the last shortcut standing.
  const Case cases[] = {
      {"typing shows nothing in shortcuts-only mode",
       true,
       {word("h"), {letter('s', Qt::ControlModifier)}, word("x"), {press(Qt::Key_Return, "\r")}},
       {"", ctrl + "S", ctrl + "S", "↩"}},
      {"a word builds up",
       false,
       {word("h"), word("e"), word("llo"), {ctrlC}, word("x")},
       {"H", "He", "Hello", ctrl + "C", "X"}},
      {"space counts as a shortcut",
       false,
       {word("a"), {press(Qt::Key_Space, " ")}, word("b")},
       {"A", "Space", "B"}},
      {"shift with a letter is typing",
       false,
       {{letter('a', Qt::ShiftModifier)}, word("b"), {letter('c', Qt::ShiftModifier)}},
       {prefixOf(Qt::ShiftModifier) + "A", prefixOf(Qt::ShiftModifier) + "Ab",
        prefixOf(Qt::ShiftModifier) + "Ab" + prefixOf(Qt::ShiftModifier) + "c"}},
  };
  for (const Case& c : cases) {
    auto hud = make(c.shortcutsOnly);
    ASSERT_TRUE(hud);
    for (int i = 0; i < c.steps.size(); ++i) {
      type(c.steps[i]);
      EXPECT_EQ(hud->model().text(), c.texts[i]) << c.what << " step " << i;
      // The label is visible exactly when it has text.
      EXPECT_EQ(hud->model().visible(), !c.texts[i].isEmpty()) << c.what << " step " << i;
    }
  }
}

TEST_F(KeystrokeHUDTest, TypedTextKeepsTheLast30CharactersAsTheUserSeesThem) {
  auto hud = make(false);
  ASSERT_TRUE(hud);
  type(word("abcdefghijklmnopqrstuvwxyz0123456789"));
  // 36 characters went in, so the first six are dropped, among them the capital "A" that began the
  // text. What remains isn't capitalised again.
  EXPECT_EQ(hud->model().text(), "ghijklmnopqrstuvwxyz0123456789");
  // A symbol of two code points counts once.
  auto again = make(false);
  // This letter must be pushed out by the 30 symbols that follow; if it stayed, the size would not
  // be 60.
  type({letter('a')});
  for (int i = 0; i < 30; ++i) type({press(Qt::Key_unknown, QStringLiteral("😀"))});
  // size() counts UTF-16 units and this symbol takes two, so 30 symbols give 60. Counting units
  // instead of symbols would keep only 15, and could cut a pair in half.
  EXPECT_EQ(again->model().text().size(), 60);
}

TEST_F(KeystrokeHUDTest, LabelHidesAfterTheLastShownKeyAndPlainKeysDoNotExtendIt) {
  auto hud = make(true);
  ASSERT_TRUE(hud);
  QElapsedTimer clock;
  clock.start();
  type({letter('s', Qt::ControlModifier)});
  // Waits with the event loop running, so time passes for the display as it does in the
  // application.
  QTest::qWait(800);
  type(word("abc"));  // ignored: no new time
  ASSERT_TRUE(test::eventually([&] { return !hud->model().visible(); }, 3000));
  EXPECT_GE(clock.elapsed(), KeystrokeHUD::kHideMs);
  // Had the plain letters restarted the time at 800 ms, the label could not have gone before 800 +
  // kHideMs.
  EXPECT_LT(clock.elapsed(), 800 + KeystrokeHUD::kHideMs);  // the plain keys gave no time
  // Hiding also empties the text, so the next typed character starts a new label.
  EXPECT_EQ(hud->model().text(), "");
}

TEST_F(KeystrokeHUDTest, NothingShowsWhileTheScreenIsLocked) {
  auto hud = make(false);
  ASSERT_TRUE(hud);
  lock_.setLocked(true);
  type({letter('s', Qt::ControlModifier), letter('p')});
  // The lock is asked again for each key, so locking in the middle of a recording takes effect
  // with the next key. Typing is shown in this mode, so both keys would have appeared without the
  // lock.
  EXPECT_EQ(lock_.queries(), 2);
  EXPECT_FALSE(hud->model().visible());
  lock_.setLocked(false);
  type({letter('s', Qt::ControlModifier)});
  EXPECT_TRUE(hud->model().visible());
}

TEST_F(KeystrokeHUDTest, NoDisplayWithoutAccessToTheKeyboard) {
  FakePermissions* fake = nullptr;
  {
    auto permissions = std::make_unique<FakePermissions>();
    // Ownership moves to setPermissions() below; this pointer is only for setting up the fake.
    fake = permissions.get();
    fake->setGranted(Permission::Accessibility, false);
    auto previous = setPermissions(std::move(permissions));
    // An EXPECT and not an ASSERT, so that the previous permissions are put back even when this
    // fails.
    EXPECT_FALSE(make(true));
    setPermissions(std::move(previous));
  }
  KeystrokeHUD::Sources noMonitor;
  // The second way to get no display: a monitor factory that returns null makes make() return null
  // as well.
  noMonitor.monitor = [](KeyMonitor::Handler) { return std::unique_ptr<KeyMonitor>(); };
  noMonitor.lock = &lock_;
  EXPECT_FALSE(KeystrokeHUD::make(QRectF(0, 0, 100, 100), std::move(noMonitor)));
}

// ---- Camera bubble
// -------------------------------------------------------------------------------

class CameraBubbleTest : public ChromeTest {
 protected:
  // The bubble owns the feed and feed_ only looks at it, so feed_ is valid as long as the latest
  // bubble lives. Each call points it at the new bubble's feed.
  std::unique_ptr<CameraBubble> make(const QString& id = {}) {
    auto feed = std::make_unique<FakeCameraFeed>();
    feed_ = feed.get();
    return std::make_unique<CameraBubble>(id, QPointF(124, 124), std::move(feed));
  }
  // Sizes and shapes share one flat menu, so the result holds the ticked titles of both groups in
  // menu order.
  static QStringList checked(QMenu* menu) {
    QStringList titles;
    for (QAction* a : menu->actions())
      if (a->isChecked()) titles << a->text();
    return titles;
  }
  // Triggers the action without opening the menu. The caller owns what makeMenu() returns. A title
  // that isn't in the menu does nothing, so a misspelt one shows up only in the checks that
  // follow.
  static void choose(CameraBubble& bubble, const QString& title) {
    std::unique_ptr<QMenu> menu(bubble.makeMenu());
    for (QAction* a : menu->actions())
      if (a->text() == title) a->trigger();
  }
  FakeCameraFeed* feed_ = nullptr;
};

TEST_F(CameraBubbleTest, NewBubbleIsARunningCircleOfTheStoredSizeAtTheOrigin) {
  auto bubble = make(QStringLiteral("cam-2"));
  EXPECT_EQ(bubble->size(), 180);
  EXPECT_TRUE(bubble->round());
  EXPECT_EQ(feed_->device(), "cam-2");
  EXPECT_TRUE(feed_->running());
  EXPECT_TRUE(bubble->panel()->isVisible());
  EXPECT_FALSE(bubble->panel()->isClickThrough());
  EXPECT_EQ(bubble->frame(), toQt(QRectF(124, 124, 180, 180)).toAlignedRect());
  const int m = bubble->shadowMargin();
  // frame() is the bubble alone; the panel is larger by the shadow margin on all four sides, and
  // equal to it when the margin is 0.
  EXPECT_EQ(bubble->panel()->geometry(), bubble->frame().adjusted(-m, -m, m, m));
  EXPECT_EQ(feed_->pictureSize(), QSize(180, 180));
  bubble->setDevice(QStringLiteral("cam-3"));
  EXPECT_EQ(feed_->device(), "cam-3");
  bubble->close();
  EXPECT_FALSE(feed_->running());
  EXPECT_FALSE(bubble->panel()->isVisible());
}

// With a compositing manager the window is larger than the bubble by its shadow: a click there,
// or beside the circle, must reach what lies below (the control bar's buttons may sit there).
TEST_F(CameraBubbleTest, OnlyTheBubbleTakesTheMouseNotItsShadow) {
  // Must be in place before the bubble is made, as it records the input region set for the
  // bubble's window.
  auto fake = std::make_unique<test::FakePanelSystem>();
  test::FakePanelSystem* panels = fake.get();
  auto previous = setPanelSystem(std::move(fake));
  {
    auto bubble = make();
    const int m = bubble->shadowMargin();
    ASSERT_GT(m, 0);
    // Looks the region up at every call, so the same checks see the new region after the shape has
    // changed.
    const auto input = [&] { return panels->inputRegions.value(bubble->panel()->windowHandle()); };
    // The circle has radius 90 around (m + 90, m + 90). The corner point lies 82 away on both
    // axes, about 116 in all, so it is outside; the last point is 60 below the middle, inside the
    // circle but past the rectangle's height of 135.
    struct Case {
      QPoint at;  // panel coordinates
      bool circle, rectangle;
    } cases[] = {
        {{m + 90, m + 90}, true, true},    // the middle
        {{m / 2, m + 60}, false, false},   // the shadow
        {{m + 8, m + 8}, false, true},     // a corner of the square: beside the circle
        {{m + 90, m + 150}, true, false},  // under the rectangle (180 × 135)
    };
    for (const Case& c : cases)
      EXPECT_EQ(input().contains(c.at), c.circle) << c.at.x() << "," << c.at.y();
    choose(*bubble, "Rectangle");
    for (const Case& c : cases)
      EXPECT_EQ(input().contains(c.at), c.rectangle) << c.at.x() << "," << c.at.y();
  }
  setPanelSystem(std::move(previous));
}

TEST_F(CameraBubbleTest, MenuSizesAreStoredAndShapesAreNot) {
  auto bubble = make();
  const QRect before = bubble->frame();
  choose(*bubble, "Large");
  EXPECT_EQ(bubble->frame(), QRect(before.topLeft(), QSize(260, 260)));
  EXPECT_EQ(defaults().value(key::cameraSize).toInt(), 260);
  choose(*bubble, "Rectangle");
  // The rectangle is 4:3 with the stored size as its width: 260 × 3 / 4 = 195. The top left corner
  // stays where it was.
  EXPECT_EQ(bubble->frame(), QRect(before.topLeft(), QSize(260, 195)));
  EXPECT_EQ(feed_->pictureSize(), QSize(260, 195));  // the camera is asked for no more
  EXPECT_EQ(bubble->panel()->cornerRadius(), CameraBubble::kRectangleRadius);
  {
    std::unique_ptr<QMenu> menu(bubble->makeMenu());
    EXPECT_EQ(checked(menu.get()), QStringList({"Large", "Rectangle"}));
  }
  // The first bubble goes before the next is made, so the next can have its size only from the
  // preferences. Its shape is back to the circle.
  bubble.reset();
  auto next = make();
  EXPECT_EQ(next->size(), 260);
  EXPECT_TRUE(next->round());
  std::unique_ptr<QMenu> menu(next->makeMenu());
  EXPECT_EQ(checked(menu.get()), QStringList({"Large", "Circle"}));
}

TEST_F(CameraBubbleTest, StoredSizesOutsideTheMenuAreClampedAndCheckNoSize) {
  // Numbers are clamped to 120 to 360; NaN and text give the default 180.
  const std::pair<QVariant, double> sizes[] = {
      {200, 200}, {50, 120}, {5000, 360}, {qQNaN(), 180}, {QStringLiteral("big"), 180}};
  for (const auto& [stored, size] : sizes) EXPECT_EQ(CameraBubble::sizeFor(stored), size);
  defaults().setValue(key::cameraSize, 200);
  auto bubble = make();
  std::unique_ptr<QMenu> menu(bubble->makeMenu());
  // 200 is a valid size but no entry of the menu, so only the shape is ticked.
  EXPECT_EQ(checked(menu.get()), QStringList({"Circle"}));
}

// Pictures of any camera size: the middle part fills the bubble, mirrored. The camera's left
// half is blue and its right half red, with green columns at the far edges that aspect fill
// crops away.
TEST_F(CameraBubbleTest, PreviewIsTheMirroredMiddleOfThePicture) {
  auto picture = [](QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
      for (int x = size.width() / 2; x < size.width(); ++x) image.setPixelColor(x, y, Qt::red);
    // Half of what the square crop removes on each side: at 320 × 240 the crop takes 40 columns
    // and 20 are green. At 181 × 180 the division gives 0, so that picture has no green.
    const int edge = (size.width() - size.height()) / 4;  // outside the square middle
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < edge; ++x) {
        image.setPixelColor(x, y, Qt::green);
        image.setPixelColor(size.width() - 1 - x, y, Qt::green);
      }
    return image;
  };
  const QSize sizes[] = {{320, 240}, {640, 480}, {1920, 1080}, {181, 180}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(size.width());
    const QImage shown = fitBubblePicture(picture(size), QSize(180, 180));
    ASSERT_EQ(shown.size(), QSize(180, 180));
    // Rows near the top, in the middle and near the bottom; the columns stay clear of the change
    // of colour at 90.
    for (const int y : {2, 90, 177}) {
      EXPECT_GT(shown.pixelColor(2, y).red(), 200);  // the camera's right side, on the left
      EXPECT_GT(shown.pixelColor(60, y).red(), 200);
      EXPECT_GT(shown.pixelColor(120, y).blue(), 200);
      EXPECT_GT(shown.pixelColor(177, y).blue(), 200);
      EXPECT_LT(shown.pixelColor(2, y).green(), 60);
      EXPECT_LT(shown.pixelColor(177, y).green(), 60);
    }
  }
  // A rectangular bubble shows the whole width of a 4:3 picture.
  const QImage wide = fitBubblePicture(picture(QSize(640, 480)), QSize(260, 195));
  EXPECT_EQ(wide.size(), QSize(260, 195));
  // Both are 4:3, so nothing is cropped and the green edge survives: 40 of 640 columns become
  // about 16 of 260.
  EXPECT_GT(wide.pixelColor(0, 97).green(), 200);
  // Pictures reach the view while running; a grab of the panel shows the red side on the left.
  auto bubble = make();
  feed_->push(picture(QSize(320, 240)));
  const QImage grabbed = bubble->panel()->grab().toImage();
  const int mid = grabbed.height() / 2;
  // A quarter and three quarters of the width at mid height lie on either side of the centre,
  // inside the circle, where the picture shows.
  EXPECT_GT(grabbed.pixelColor(grabbed.width() / 4, mid).red(), 200);
  EXPECT_GT(grabbed.pixelColor(3 * grabbed.width() / 4, mid).blue(), 200);
}

// The fitted picture is the bilinear sample of the mirrored picture at each pixel's centre, for
// noise (where a wrong weight or neighbour shows at once), widths that are not a multiple of
// four, and the last column, whose right-hand neighbour lies outside the picture.
TEST(BubbleLayersTest, FittedPixelsAreTheBilinearSampleOfTheMirroredPicture) {
  // Pictures of the bubble's own aspect ratio, so that nothing is cropped.
  const QSize cases[][2] = {{{240, 180}, {180, 135}},
                            {{150, 100}, {147, 98}},
                            {{99, 66}, {66, 44}},
                            {{13, 10}, {13, 10}}};
  // A fixed seed gives the same noise on every run. Unsigned arithmetic wraps, which the generator
  // below relies on.
  unsigned seed = 7;
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(from.width() * 1000 + to.width());
    QImage picture(from, QImage::Format_RGB32);
    for (int y = 0; y < from.height(); ++y)
      for (int x = 0; x < from.width(); ++x)
        picture.setPixel(x, y, (seed = seed * 1103515245u + 12345u) | 0xff000000u);
    const QImage shown = fitBubblePicture(picture, to);
    ASSERT_EQ(shown.size(), to);
    // Maps the centre of target pixel i of d to a position among s source pixels. From 240 to 180,
    // pixel 0 gives 0.5 × 240 / 180 - 0.5 = 0.17 and pixel 179 gives 238.83. Equal sizes give i
    // itself.
    auto at = [](int i, int d, int s) {
      return std::clamp((i + 0.5) * s / d - 0.5, 0.0, double(s - 1));
    };
    int worst = 0;
    for (int y = 0; y < to.height(); ++y)
      for (int x = 0; x < to.width(); ++x) {
        // Only x is mirrored: column 0 of the result samples the right end of the source.
        const double sx = at(to.width() - 1 - x, to.width(), from.width());
        const double sy = at(y, to.height(), from.height());
        // The clamp in at() keeps the positions from going below 0, so cutting off the fraction
        // rounds down.
        const int x0 = int(sx), y0 = int(sy);
        // The last pixel is its own neighbour, which keeps the reads inside the picture.
        const int x1 = std::min(x0 + 1, from.width() - 1), y1 = std::min(y0 + 1, from.height() - 1);
        const double fx = sx - x0, fy = sy - y0;
        for (int shift : {0, 8, 16}) {
          auto c = [&](int px, int py) { return double((picture.pixel(px, py) >> shift) & 255); };
          const double expected = (c(x0, y0) * (1 - fx) + c(x1, y0) * fx) * (1 - fy) +
                                  (c(x0, y1) * (1 - fx) + c(x1, y1) * fx) * fy;
          const int got = int((shown.pixel(x, y) >> shift) & 255);
          // Keeps the largest error of the whole picture, so a failure reports one number and not
          // thousands. The fraction is dropped, so errors below 5 pass the limit of 4.
          worst = std::max(worst, int(std::abs(got - expected)));
        }
        ASSERT_EQ(qAlpha(shown.pixel(x, y)), 255);
      }
    EXPECT_LE(worst, 4);  // the weights' eight bits of fraction, rounded down twice
  }
}

// Each pixel of a composed bubble is its layer over the fitted picture (base + picture × share),
// for both shapes, with and without a shadow, opaque and translucent: the ground around the
// outline, the picture alone inside the border, and the blend on the edge and the border.
TEST(BubbleLayersTest, ComposedPixelsAreTheLayerOverThePicture) {
  QImage picture(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 239, (x * y) % 256));
  // The view is the whole panel and the bubble its place in it: with a margin of 14 for the
  // shadow, 180 + 2 × 14 = 208 and 195 + 2 × 14 = 223.
  struct Case {
    QSize view;
    QRect bubble;
    double radius;
    bool round, shadow;
    QImage::Format format;
  };
  const Case cases[] = {
      {{180, 180}, {0, 0, 180, 180}, 90, true, false, QImage::Format_RGB32},
      {{208, 208}, {14, 14, 180, 180}, 90, true, true, QImage::Format_ARGB32_Premultiplied},
      {{260, 195}, {0, 0, 260, 195}, 14, false, false, QImage::Format_RGB32},
      {{288, 223}, {14, 14, 260, 195}, 14, false, true, QImage::Format_ARGB32_Premultiplied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bubble.width() * 10 + c.shadow);
    const BubbleLayers layers(c.view, c.bubble, c.radius, c.round, c.shadow, c.format);
    QImage shown;
    layers.compose(picture, shown);
    const QImage fitted = fitBubblePicture(picture, c.bubble.size());
    // The result covers the bubble only, not the shadow margin around it, even though the layers
    // were built for the whole view.
    ASSERT_EQ(shown.size(), c.bubble.size());
    int mismatches = 0, ground = 0, alone = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb base = layers.base.pixel(x, y), p = fitted.pixel(x, y);
        const int share = layers.share.constScanLine(y)[x];
        // The base is added at full strength and only the picture is weighted. With base 30,
        // picture 200 and share 128: (200 × 128 + 127) / 255 = 100, and 30 + 100 = 130. Alpha goes
        // through the same sum.
        auto channel = [&](int shift) {
          return std::min(
              255, int((base >> shift) & 255) + (int((p >> shift) & 255) * share + 127) / 255);
        };
        const QRgb expected = qRgba(channel(16), channel(8), channel(0), channel(24));
        // Reads the raw 32-bit word, so the top byte is compared as stored; pixel() would report
        // 255 there for RGB32.
        const QRgb got = reinterpret_cast<const QRgb*>(shown.constScanLine(y))[x];
        for (int shift : {0, 8, 16, 24})
          if (std::abs(int((got >> shift) & 255) - int((expected >> shift) & 255)) > 1)
            ++mismatches;
        ground += share == 0;
        alone += share == 255 && base == 0;
      }
    EXPECT_EQ(mismatches, 0);
    // Guards against layers that match the formula but hide the picture. A full circle covers
    // about 78% of its square, so more than half must be left inside the border.
    EXPECT_GT(alone, shown.width() * shown.height() / 2);
    if (c.round) {
      // Outside the circle the picture must have no share at all, and the corners of the square
      // are such places.
      EXPECT_GT(ground, 0);
    }
  }
}

}  // namespace
}  // namespace orvixel
