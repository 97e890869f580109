/*
 * Presses shortcuts on a fake key grabber and checks which controller command each one runs and
 * which usage event it counts. The fixture puts an in-memory store in place of the program-wide
 * defaults, builds GlobalShortcuts on it and registers the handlers against the logging fakes. A
 * press travels from the grabber through GlobalShortcuts to the handler, which leaves its line in
 * the log and its count in the store. Both last for a whole test, so loops over several shortcuts
 * reset what they compare before each press.
 */
#include "Orvixel/app/ShortcutHandlers.h"

#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/core/Usage.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"
#include "tests/shellservices/ShellFakes.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

class ShortcutHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<MemoryDefaults>();
    // The usage counts live in this same store, so every test starts without any and leaves none
    // behind.
    store->registerDefaults({{"usageStats", true}});
    previous_ = setDefaults(std::move(store));
    auto grabber = std::make_unique<FakeKeyGrabber>();
    // Taken before the grabber moves into the facility, which owns it from then on; the pointer is
    // valid until facility is reset.
    fake = grabber.get();
    facility = std::make_unique<GlobalShortcuts>(std::move(grabber), defaults());
    registerShortcutHandlers(*facility,
                             {capture, recording, cover, [this] { log.add("openHistory"); }});
  }
  void TearDown() override {
    // Goes first because the facility was built on the defaults that the next line replaces.
    facility.reset();
    setDefaults(std::move(previous_));
  }

  // Gives every name a combination of its own and presses it.
  void press(const ShortcutName& name) {
    // Names that have a combination, such as the default Alt+Shift+4 of captureArea, keep it. The
    // others get Meta plus a function key picked by their place in the list: selfTimer at index 5
    // gets Meta+F6, areaCopy at index 12 gets Meta+F13. No two names can clash that way, and the
    // last index, 24, still gives a real key, F25.
    if (!facility->combination(name)) {
      const int index = allShortcutNames().indexOf(name);
      facility->setCombination(KeyCombination(Qt::Key_F1 + index, Qt::MetaModifier), name);
    }
    // A failure here ends press() alone; the calling test goes on and fails again at its own
    // checks.
    ASSERT_TRUE(fake->press(*facility->combination(name))) << name.name().toStdString();
  }
  static qint64 count(const char* event) {
    qint64 total = 0;
    // A day without the event adds 0, and summing over the days keeps the result right when a test
    // runs across midnight.
    for (const auto& day : Usage::readCounts()) total += day.value(QString::fromLatin1(event));
    return total;
  }

  test::CallLog log;
  test::FakeCaptureController capture{log};
  test::FakeRecordingController recording{log};
  test::FakeDesktopCover cover{log};
  FakeKeyGrabber* fake = nullptr;
  std::unique_ptr<GlobalShortcuts> facility;
  std::unique_ptr<Defaults> previous_;
};

// Compares complete lists, so adding, renaming or moving a shortcut fails here until the list is
// updated. Names without a default are left out of the second list; the others appear as
// "ocr=Alt+Shift+2".
TEST(Shortcuts, TwentyFiveNamesInDisplayOrderWithSevenDefaults) {
  QStringList names;
  QStringList withDefault;
  for (const auto& name : allShortcutNames()) {
    names << name.name();
    if (name.defaultCombination())
      withDefault << name.name() + "=" + name.defaultCombination()->toString();
  }
  EXPECT_EQ(names, QStringList({"captureArea",
                                "captureWindow",
                                "captureFullscreen",
                                "capturePrevious",
                                "ocr",
                                "selfTimer",
                                "scrollingCapture",
                                "recordArea",
                                "pauseRecording",
                                "toggleDesktopIcons",
                                "openHistory",
                                "restoreLast",
                                "areaCopy",
                                "areaSave",
                                "areaUpload",
                                "areaAnnotate",
                                "restartRecording",
                                "ocrLineBreaks",
                                "ocrOneLine",
                                "toggleOverlays",
                                "saveOverlays",
                                "closeOverlays",
                                "annotateFile",
                                "annotateClipboard",
                                "annotateLast"}));
  EXPECT_EQ(withDefault, QStringList({"captureArea=Alt+Shift+4", "captureWindow=Alt+Shift+5",
                                      "captureFullscreen=Alt+Shift+3",
                                      "capturePrevious=Alt+Shift+6", "ocr=Alt+Shift+2",
                                      "recordArea=Alt+Shift+R", "pauseRecording=Alt+Shift+P"}));
}

TEST_F(ShortcutHandlersTest, CommandsOpeningTheAreaOverlayPrepareItWhileTheKeysAreDown) {
  const QStringList preparing = {"captureArea",   "areaCopy",     "areaSave",
                                 "areaUpload",    "areaAnnotate", "ocr",
                                 "ocrLineBreaks", "ocrOneLine",   "selfTimer"};
  for (const ShortcutName& name : allShortcutNames()) {
    // Without the reset the second preparing name would read 2, and names that prepare nothing
    // would show the count of earlier ones.
    capture.prepared = 0;
    press(name);
    EXPECT_EQ(capture.prepared, preparing.contains(name.name()) ? 1 : 0)
        << name.name().toStdString();
  }
}

TEST_F(ShortcutHandlersTest, EveryNameRunsItsCommandAndCountsItsEvent) {
  // The expected calls depend on the fakes' starting state: recordArea gives "recordScreen"
  // because the recording fake is idle, and toggleDesktopIcons gives "showCover(force)" because
  // the cover is hidden.
  const struct {
    const char* name;
    const char* call;
    const char* event;  // null: the handler counts nothing itself
  } cases[] = {
      {"captureArea", "captureArea(standard)", "capture_area"},
      {"captureWindow", "captureWindow", "capture_window"},
      {"captureFullscreen", "captureFullscreen", "capture_fullscreen"},
      {"capturePrevious", "capturePreviousArea", nullptr},
      {"ocr", "captureText(lineBreaks)", "capture_text"},
      {"selfTimer", "selfTimer", "self_timer"},
      {"scrollingCapture", "captureScrolling", "capture_scrolling"},
      {"recordArea", "recordScreen", nullptr},
      {"pauseRecording", "togglePause", nullptr},
      {"toggleDesktopIcons", "showCover(force)", nullptr},
      {"openHistory", "openHistory", nullptr},
      {"restoreLast", "restoreLast", nullptr},
      {"areaCopy", "captureArea(copy)", "capture_area"},
      {"areaSave", "captureArea(save)", "capture_area"},
      {"areaUpload", "captureArea(upload)", "capture_area"},
      {"areaAnnotate", "captureArea(annotate)", "capture_area"},
      {"restartRecording", "restartRecording", nullptr},
      {"ocrLineBreaks", "captureText(lineBreaks)", "capture_text"},
      {"ocrOneLine", "captureText(oneLine)", "capture_text"},
      {"toggleOverlays", "toggleVisibility", nullptr},
      {"saveOverlays", "saveAllCards", nullptr},
      {"closeOverlays", "dismissAll", nullptr},
      {"annotateFile", "annotateFile", nullptr},
      {"annotateClipboard", "annotateClipboard", nullptr},
      {"annotateLast", "annotateLast", nullptr},
  };
  // Makes a newly added shortcut fail the test until it has a row here.
  ASSERT_EQ(std::size(cases), size_t(allShortcutNames().size()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.calls.clear();
    // Several rows share an event. If the counts stayed, areaCopy would find the capture_area of
    // captureArea and total 2 instead of 1.
    defaults().remove(Usage::countsKey);
    press(*shortcutNamed(QString::fromLatin1(c.name)));
    EXPECT_EQ(log.calls, QStringList{QString::fromLatin1(c.call)});
    const auto counts = Usage::readCounts();
    // The sum over all events catches an extra event under another name; the check by name below
    // then proves that the single count is the right one.
    qint64 total = 0;
    for (const auto& day : counts)
      for (qint64 n : day) total += n;
    EXPECT_EQ(total, c.event ? 1 : 0) << c.name;
    if (c.event) {
      EXPECT_EQ(count(c.event), 1) << c.name;
    }
  }
}

// The operation handed to withScreenPermission never runs here, yet the count is 1, so the handler
// has to count outside that operation.
TEST_F(ShortcutHandlersTest, WithoutAccessTheEventIsStillCountedAndThePermissionWindowOpens) {
  capture.granted = false;
  press(shortcut::captureArea());
  EXPECT_EQ(log.calls, QStringList{"permission window"});
  EXPECT_EQ(count("capture_area"), 1);
}

TEST_F(ShortcutHandlersTest, RecordAreaStartsWhileIdleOrChoosingAndStopsOtherwise) {
  const struct {
    State state;
    const char* call;
  } cases[] = {{State::idle, "recordScreen"},    {State::choosing, "recordScreen"},
               {State::countdown, "stop(save)"}, {State::recording, "stop(save)"},
               {State::paused, "stop(save)"},    {State::saving, "stop(save)"}};
  for (const auto& c : cases) {
    log.calls.clear();
    // Set without the signal, so the handler must ask for the state at the moment of the press.
    recording.current = c.state;
    press(shortcut::recordArea());
    EXPECT_EQ(log.calls, QStringList{c.call}) << int(c.state);
  }
}

TEST_F(ShortcutHandlersTest, DesktopIconsToggleNestsWithARunningCapture) {
  press(shortcut::toggleDesktopIcons());
  EXPECT_TRUE(cover.shown());
  press(shortcut::toggleDesktopIcons());
  EXPECT_FALSE(cover.shown());

  // The cover count goes to 1 with this press and to 2 with the capture. The next press takes back
  // one level and leaves 1, so the cover stays up until the capture's own hide brings it to 0.
  press(shortcut::toggleDesktopIcons());
  cover.showDesktopCover(false);  // a capture with hideDesktopIcons on starts
  press(shortcut::toggleDesktopIcons());
  EXPECT_TRUE(cover.shown());  // stays until that capture ends
  cover.hideDesktopCover();
  EXPECT_FALSE(cover.shown());
}

}  // namespace
}  // namespace orvixel
