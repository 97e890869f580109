/*
 * Checks the tray menu and the label shown in the panel, using fake capture and recording
 * controllers. Menu tests set the state, build a QMenu from a MenuContent, then either flatten it
 * to text lines or trigger its actions. The fakes and the menu's callbacks write to one shared
 * log, so a test can compare which calls were made and in what order. Label tests go from the
 * plain mapping of state and time to content, through a live label that follows the recording and
 * the settings, to the rendered pixels on light and dark panels.
 */
#include "Orvixel/app/MenuBarLabel.h"
#include "Orvixel/app/MenuContent.h"

#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/core/Usage.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"
#include "platform/ui/TrayItem.h"
#include "platform/ui/WindowPresenter.h"
#include "tests/shellservices/ShellFakes.h"
#include "tests/support/PanelContrast.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

// One menu line: "-" for a separator, else the title, "[off]" when disabled, and the key text.
QStringList describe(const QMenu& menu) {
  // Markers are added in a fixed order: title, " >" for a submenu, " [off]", then the key, as in
  // "Pause [off] Alt+Shift+P". Submenus are marked but not entered. One line comes out per action,
  // so an index into the result is also an index into menu.actions().
  QStringList out;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      out << "-";
      continue;
    }
    QString line = action->text();
    if (action->menu()) line += " >";
    if (!action->isEnabled()) line += " [off]";
    // The portable form keeps key names independent of platform and language, so tests can compare
    // with literal text.
    if (!action->shortcut().isEmpty())
      line += " " + action->shortcut().toString(QKeySequence::PortableText);
    out << line;
  }
  return out;
}

class MenuContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<MemoryDefaults>();
    store->registerDefaults({{"usageStats", true}, {"cloudRecent", true}});
    // From here defaults() returns the memory store, which the facility below is built on. The
    // earlier store is kept so TearDown can put it back.
    previous_ = setDefaults(std::move(store));
    facility = std::make_unique<GlobalShortcuts>(std::make_unique<FakeKeyGrabber>(), defaults());
  }
  void TearDown() override {
    // The facility was given the memory store, and the next line destroys that store when its
    // returned owner is dropped, so the facility has to go first.
    facility.reset();
    setDefaults(std::move(previous_));
  }
  MenuContent content(bool updater = false) {
    MenuContent::Actions actions;
    actions.openHistory = [this] { log.add("openHistory"); };
    actions.openSettings = [this] { log.add("openSettings"); };
    // Without an updater the callback stays empty, and that alone keeps the update item out of the
    // menu.
    if (updater) actions.checkForUpdates = [this] { log.add("checkForUpdates"); };
    actions.quit = [this] { log.add("quit"); };
    actions.showToast = [this](const QString& title) { log.add("toast " + title); };
    return MenuContent(capture, recording, *facility, actions);
  }
  QAction* find(QMenu& menu, const QString& title) {
    // Searches the top level only and needs the exact title. The result is null when the item is
    // absent, which some tests rely on.
    for (QAction* action : menu.actions())
      if (action->text() == title) return action;
    return nullptr;
  }

  // Declared before both fakes because they are constructed with it; members are built in this
  // order and destroyed in reverse.
  test::CallLog log;
  test::FakeCaptureController capture{log};
  test::FakeRecordingController recording{log};
  std::unique_ptr<GlobalShortcuts> facility;
  std::unique_ptr<Defaults> previous_;
  // The keys are the default combinations, and the last two commands have none. Seven lines here
  // fix the positions used in the recent uploads test.
  const QStringList captures = {"Capture Area Alt+Shift+4",
                                "Capture Window Alt+Shift+5",
                                "Capture Fullscreen Alt+Shift+3",
                                "Capture Previous Area Alt+Shift+6",
                                "Capture Text (OCR) Alt+Shift+2",
                                "Self-Timer",
                                "Scrolling Capture"};
  const QStringList tail = {"History…", "Settings… Ctrl+,", "-", "Quit Orvixel Ctrl+Q"};
};

TEST_F(MenuContentTest, ItemsFollowTheRecordingState) {
  const QStringList idle = captures + QStringList{"-", "Record Screen Alt+Shift+R", "-"} + tail;
  const struct {
    State state;
    QStringList group;  // empty: no recording group, "Record Screen" instead
  } cases[] = {
      {State::idle, {}},
      {State::choosing, {}},
      {State::countdown,
       {"Stop Recording [off] Alt+Shift+R", "Pause [off] Alt+Shift+P", "Restart [off]",
        "Discard [off]"}},
      {State::recording, {"Stop Recording Alt+Shift+R", "Pause Alt+Shift+P", "Restart", "Discard"}},
      {State::paused, {"Stop Recording Alt+Shift+R", "Resume Alt+Shift+P", "Restart", "Discard"}},
      {State::saving,
       {"Saving recording… [off] Alt+Shift+R", "Pause [off] Alt+Shift+P", "Restart [off]",
        "Discard [off]"}},
  };
  for (const auto& c : cases) {
    recording.current = c.state;
    QMenu menu;
    const MenuContent built = content();
    built.build(menu);
    // With a recording under way its group comes first and replaces "Record Screen"; otherwise the
    // captures lead and the record item follows them.
    const QStringList expected =
        c.group.isEmpty() ? idle : c.group + QStringList{"-"} + captures + QStringList{"-"} + tail;
    EXPECT_EQ(describe(menu), expected) << int(c.state);
  }
}

TEST_F(MenuContentTest, RecordingItemsCallTheController) {
  // Paused, so the toggle item is titled "Resume" and can be found under that name.
  recording.current = State::paused;
  QMenu menu;
  const MenuContent built = content();
  built.build(menu);
  for (const char* title : {"Stop Recording", "Resume", "Restart", "Discard"})
    find(menu, QString::fromUtf8(title))->trigger();
  // The log is not cleared after the build, so it starts with the build's own request for five
  // recent uploads. Stop and Discard end in the same controller call and differ only in its
  // argument.
  EXPECT_EQ(log.calls, QStringList({"recentUploads(5)", "stop(save)", "togglePause",
                                    "restartRecording", "stop(discard)"}));
}

TEST_F(MenuContentTest, CaptureCommandsCountThenGoThroughTheGate) {
  facility->setCombination(std::nullopt, shortcut::captureArea());
  QMenu menu;
  const MenuContent built = content();
  built.build(menu);
  QAction* area = find(menu, "Capture Area");
  EXPECT_TRUE(area->shortcut().isEmpty());  // cleared combination, the item still works
  // Drops the entry left by the build, so the log holds just what the triggers cause.
  log.calls.clear();
  area->trigger();
  find(menu, "Capture Text (OCR)")->trigger();
  find(menu, "Capture Previous Area")->trigger();
  // Access is withdrawn after the menu was built, so this passes only if the gate is asked when
  // the item is triggered. The command then opens the permission window instead of capturing.
  capture.granted = false;
  find(menu, "Capture Window")->trigger();
  EXPECT_EQ(log.calls, QStringList({"captureArea(standard)", "captureText(lineBreaks)",
                                    "capturePreviousArea", "permission window"}));
  const auto today = Usage::readCounts().first();
  EXPECT_EQ(today.value("capture_area"), 1);
  EXPECT_EQ(today.value("capture_text"), 1);
  EXPECT_EQ(today.value("capture_window"), 1);       // counted even without access
  EXPECT_FALSE(today.contains("capture_previous"));  // the command counts its own
}

TEST_F(MenuContentTest, RecentUploadsAppearOnlyWhenOnAndReadable) {
  capture.recent = {{"Shot one", "https://s.example/a"}, {"Shot two", "https://s.example/b"}};
  {
    QMenu menu;
    const MenuContent built = content();
    built.build(menu);
    const QStringList lines = describe(menu);
    const int at = lines.indexOf("Recent Uploads >");
    // Seven capture lines take 0 to 6 and a separator takes 7, which puts the submenu at 8. This
    // is an assertion because the index is used to reach the submenu below.
    ASSERT_EQ(at, 8);
    EXPECT_EQ(lines[at + 1], "-");
    QMenu* submenu = menu.actions()[at]->menu();
    EXPECT_EQ(describe(*submenu), QStringList({"Shot one", "Shot two"}));
    log.calls.clear();
    submenu->actions()[1]->trigger();
    // The copied text is the upload's link with "/raw" added, not the link as listed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://s.example/b/raw");
    EXPECT_EQ(log.calls, QStringList{"toast Link copied"});
  }
  const auto withoutSubmenu = [this] {
    QMenu menu;
    const MenuContent built = content();
    built.build(menu);
    // Without uploads there are three separators: before and after "Record Screen", and before
    // "Quit". A fourth would mean the submenu's own separator was left behind.
    return !describe(menu).contains("Recent Uploads >") && describe(menu).count("-") == 3;
  };
  // A failing lookup must not escape from build; the menu comes out as if there were no uploads.
  capture.recentThrows = true;
  EXPECT_TRUE(withoutSubmenu());
  capture.recentThrows = false;
  capture.recent.clear();
  EXPECT_TRUE(withoutSubmenu());
  // An upload is put back first, so that only the setting can be the reason the submenu is
  // missing.
  capture.recent = {{"Shot one", "https://s.example/a"}};
  defaults().setValue("cloudRecent", false);
  EXPECT_TRUE(withoutSubmenu());
}

TEST_F(MenuContentTest, UpdateItemOnlyWithAnUpdater) {
  QMenu without;
  const MenuContent plain = content(false);
  plain.build(without);
  EXPECT_EQ(find(without, "Check for Updates…"), nullptr);
  QMenu with;
  const MenuContent updating = content(true);
  updating.build(with);
  ASSERT_NE(find(with, "Check for Updates…"), nullptr);
  log.calls.clear();
  find(with, "Check for Updates…")->trigger();
  find(with, "History…")->trigger();
  find(with, "Settings…")->trigger();
  find(with, "Quit Orvixel")->trigger();
  EXPECT_EQ(log.calls, QStringList({"checkForUpdates", "openHistory", "openSettings", "quit"}));

  // The updater is made after the menu: the item follows it at each build.
  bool exists = false;
  MenuContent::Actions later;
  later.checkForUpdates = [] {};
  // The flag is captured by reference and asked at each build, so the same MenuContent gives a
  // menu without the item first and one with it later. When this callback is unset, as in
  // content(true), checkForUpdates is enough.
  later.updaterExists = [&exists] { return exists; };
  const MenuContent lateUpdater(capture, recording, *facility, later);
  QMenu before;
  lateUpdater.build(before);
  EXPECT_EQ(find(before, "Check for Updates…"), nullptr);
  exists = true;
  QMenu after;
  lateUpdater.build(after);
  EXPECT_NE(find(after, "Check for Updates…"), nullptr);
}

TEST(MenuBarLabel, ContentByState) {
  // Elapsed seconds are cut, not rounded: 65.9 gives 01:05. Minutes run on past an hour: 3903 is
  // 65 times 60 plus 3, so 65:03. Choosing and counting down still show the plain icon, as nothing
  // is being recorded yet.
  const struct {
    State state;
    double elapsed;
    bool showTime;
    MenuBarLabelContent expected;
  } cases[] = {
      {State::idle, 5, true, {true, "", "Orvixel"}},
      {State::choosing, 5, true, {true, "", "Orvixel"}},
      {State::countdown, 0, true, {true, "", "Orvixel"}},
      {State::recording, 65.9, true, {false, "● 01:05", "Recording"}},
      {State::recording, 3903, true, {false, "● 65:03", "Recording"}},
      {State::recording, 12, false, {false, "●", "Recording"}},
      {State::paused, 7, true, {false, "❚❚ 00:07", "Recording paused"}},
      {State::paused, 7, false, {false, "❚❚", "Recording paused"}},
      {State::saving, 7, true, {false, "Saving…", "Saving…"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(menuBarLabelContent(c.state, c.elapsed, c.showTime), c.expected)
        << int(c.state) << " " << c.expected.text.toStdString();
}

TEST(MenuBarLabel, FollowsTheRecordingAndSavesTheOpenWindowAction) {
  auto previous = setDefaults(std::make_unique<MemoryDefaults>());
  defaults().registerDefaults({{"recordMenuBarTime", true}});
  test::CallLog log;
  test::FakeRecordingController recording(log);
  TrayItem tray;
  QStringList opened;
  // Declared after the recording and the tray item it is given, so it is destroyed before them.
  MenuBarLabel label(recording, tray, [&](const QString& id) { opened << id; });
  EXPECT_TRUE(label.content().showsIcon);
  recording.setState(State::recording);
  recording.setElapsed(3.5);
  EXPECT_EQ(label.content().text, "● 00:03");
  // Changing the setting alone must update the label, without a new state or time from the
  // recording.
  defaults().setValue("recordMenuBarTime", false);
  EXPECT_EQ(label.content().text, "●");
  // Constructing the label also stored its callback for use elsewhere; here it is fetched through
  // the free function and called with a window id.
  savedOpenWindowAction()("history");
  EXPECT_EQ(opened, QStringList{"history"});
  setDefaults(std::move(previous));
}

TEST(MenuBarLabel, TextImageHasRoomForTheTime) {
  const QImage icon = renderMenuBarLabel(menuBarLabelContent(State::idle, 0, true));
  // 61 seconds reads 01:01 and the 111 below reads 01:51, so one digit differs. In a font with a
  // narrow 1 the two images would have different widths.
  const QImage timed = renderMenuBarLabel(menuBarLabelContent(State::recording, 61, true));
  EXPECT_FALSE(icon.isNull());
  EXPECT_GT(timed.width(), timed.height());
  // Equal-width digits: the image keeps its width while the time runs.
  EXPECT_EQ(renderMenuBarLabel(menuBarLabelContent(State::recording, 111, true)).width(),
            timed.width());
}

// `label` laid over a panel of colour `panel`.
QImage onPanel(const QImage& label, QColor panel) {
  // The format has no alpha, so where the label is transparent the panel colour stays and can be
  // compared directly.
  QImage shown(label.size(), QImage::Format_RGB32);
  shown.fill(panel);
  // The painter is a temporary that ends with this statement, so painting is finished before the
  // image is returned.
  QPainter(&shown).drawImage(0, 0, label);
  return shown;
}

TEST(MenuBarLabel, ShowsOnLightAndDarkPanels) {
  const struct {
    const char* what;
    MenuBarLabelContent content;
  } labels[] = {{"icon", menuBarLabelContent(State::idle, 0, true)},
                {"recording", menuBarLabelContent(State::recording, 61, true)},
                {"recording dot", menuBarLabelContent(State::recording, 61, false)},
                {"paused", menuBarLabelContent(State::paused, 61, true)}};
  // Four labels at two scales on five panels give forty combinations. The mid greys are there
  // because a mark that works on black and white can still vanish on a shade between them.
  for (const auto& label : labels) {
    for (qreal dpr : {1.0, 2.0}) {
      const QImage image = renderMenuBarLabel(label.content, dpr);
      for (QColor panel : {QColor(Qt::black), QColor(0x22, 0x22, 0x22), QColor(0x3c, 0x3f, 0x41),
                           QColor(0xd6, 0xd6, 0xd6), QColor(Qt::white)}) {
        SCOPED_TRACE(
            QString("%1 at %2x on %3").arg(label.what).arg(dpr).arg(panel.name()).toStdString());
        // A mark the size of the lens at least stands out, whatever the panel.
        EXPECT_GE(test::pixelsStandingOut(onPanel(image, panel), panel), 12);
      }
    }
  }
}

TEST(MenuBarLabel, TheIconCarriesTheSymbolicNameForHostsThatRecolour) {
  // The name lets a host load the icon from its theme and recolour it; the images checked next
  // serve hosts that cannot.
  EXPECT_EQ(menuBarIcon().name(), "app.orvixel.Orvixel-symbolic");
  EXPECT_FALSE(menuBarIcon().pixmap(18).isNull()) << "hosts without the theme icon get images";
  EXPECT_FALSE(menuBarIcon().availableSizes().isEmpty());
}

}  // namespace
}  // namespace orvixel
