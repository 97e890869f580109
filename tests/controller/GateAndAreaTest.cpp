/*
 * Follows a capture command from the screen permission gate through selection and grab to the
 * stored capture. Gate tests hand small coroutines to withScreenPermission and wait for
 * commandFinished, while area tests call captureArea directly and so go round the gate. The fake
 * devices supply displays and colours, answer selections from a queue filled beforehand, and
 * record each grab. Selections arrive in global coordinates with y pointing up; grabs and the
 * stored previous area are measured from the display's top left with y pointing down. Cutting from
 * a still and the JSON form of the previous area are tested without a controller.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/core/Usage.h"
#include "tests/support/LogCapture.h"

#include <QSignalSpy>

namespace orvixel::test {
namespace {

using Kind = CaptureError::Kind;

// Adds up every recorded day, so a test that runs across midnight still finds its events.
qint64 usageCount(const QString& event) {
  qint64 total = 0;
  for (const auto& day : Usage::readCounts()) total += day.value(event);
  return total;
}

class GateTest : public ControllerTest {
 protected:
  // Runs one command through the gate and waits until it has ended.
  void runGated(shell::CaptureOperation operation) {
    // The spy has to exist before the command starts. A command may end inside
    // withScreenPermission, and wait() only notices signals that come after it is called, so
    // without the isEmpty() check it would sit out its 5000 ms and fail.
    QSignalSpy finished(controller_.get(), &CaptureController::commandFinished);
    controller_->withScreenPermission(std::move(operation));
    if (finished.isEmpty()) {
      // A failed ASSERT leaves this helper only; the calling test goes on.
      ASSERT_TRUE(finished.wait(5000));
    }
  }
};

TEST_F(GateTest, MissingScreenAccessOpensThePermissionWindowAndRunsNothing) {
  fakePermissions().setGranted(Permission::ScreenRecording, false);
  bool ran = false;
  controller_->withScreenPermission([&](StartInstant) -> QCoro::Task<> {
    ran = true;
    co_return;
  });
  // A refused command is not awaited through commandFinished here. Handling the pending events
  // gives an operation that was queued by mistake the chance to set ran.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_EQ(prompts_->permissionWindows, 1);
  EXPECT_EQ(devices_->coverShows, 0);
}

TEST_F(GateTest, FailuresAreReportedAndTheCoverIsAlwaysTakenOff) {
  // An empty thrown is a command that ends normally. Lost permission leads to the permission
  // window and no alert, while the other two errors lead to an alert and no window.
  struct Case {
    std::optional<Kind> thrown;
    int permissionWindows;
    QStringList alerts;
  };
  const Case cases[] = {
      {std::nullopt, 0, {}},
      {Kind::permissionMissing, 1, {}},
      {Kind::displayNotFound, 0, {"Capture failed: That display isn't connected anymore."}},
      {Kind::windowNotFound,
       0,
       {"Capture failed: That window closed before it could be captured."}},
  };
  for (const Case& c : cases) {
    // Each round expects counts of its own, such as one coverShows, so it needs a new controller
    // and fresh fakes.
    makeController();
    // c is captured by reference, which works because runGated waits for the command to end before
    // the loop moves on.
    runGated([&c](StartInstant) -> QCoro::Task<> {
      if (c.thrown) throw CaptureError(*c.thrown);
      co_return;
    });
    QStringList alerts;
    for (const auto& [message, text] : prompts_->alerts) alerts << message + ": " + text;
    EXPECT_EQ(alerts, c.alerts);
    EXPECT_EQ(prompts_->permissionWindows, c.permissionWindows);
    EXPECT_EQ(devices_->coverShows, 1);
    // One show and one hide in each round, including those that throw: the cover comes off on the
    // error path too.
    EXPECT_EQ(devices_->coverHides, 1);
    EXPECT_EQ(devices_->coverForced, 0);
  }
}

TEST_F(GateTest, ContentIsRefreshedOnlyWhileDesktopIconsAreHidden) {
  runGated([](StartInstant) -> QCoro::Task<> { co_return; });
  EXPECT_EQ(devices_->refreshes, 0);
  defaults().setValue(key::hideDesktopIcons, true);
  runGated([](StartInstant) -> QCoro::Task<> { co_return; });
  // The total is still one after two runs, so just the run with hidden icons refreshed the
  // content.
  EXPECT_EQ(devices_->refreshes, 1);
}

TEST_F(GateTest, StartInstantIsTakenBeforeTheCommandRuns) {
  // Both bounds and the start come from the steady clock, so a change of the system time can't
  // upset the comparison.
  const auto before = std::chrono::steady_clock::now();
  StartInstant seen{};
  runGated([&](StartInstant start) -> QCoro::Task<> {
    seen = start;
    co_return;
  });
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, std::chrono::steady_clock::now());
}

// The area command without inline annotation: the selection closes and the pixels are stored.
class AreaTest : public ControllerTest {
 protected:
  // The base class sets up first, so the switch is applied to the fixture it has prepared.
  void SetUp() override {
    ControllerTest::SetUp();
    defaults().setValue(key::inlineAnnotate, false);
  }
};

// The overlay's pictures are taken ahead only when nothing put up or frozen at the command's start
// would change them, and not while a selection is already on screen.
TEST_F(AreaTest, SelectionIsPreparedAheadOnlyWhenItsPicturesWouldNotChange) {
  controller_->prepareSelection();
  EXPECT_EQ(devices_->prepares, 1);
  for (const char* setting : {key::hideDesktopIcons, key::freezeScreen}) {
    defaults().setValue(setting, true);
    controller_->prepareSelection();
    // Takes the setting back to its default, so the next round tests the other switch alone.
    defaults().remove(setting);
  }
  EXPECT_EQ(devices_->prepares, 1);
  devices_->holdSelection = true;
  // A QCoro task starts running when it is called, so the selection is already open when this
  // returns. The task is kept to be finished below.
  auto busy = controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now());
  controller_->prepareSelection();
  EXPECT_EQ(devices_->prepares, 1);
  // Ends the held selection; the command then runs to its end before the fixture is taken down.
  devices_->answer(SelectionResult::cancelled());
  runTask(std::move(busy));
}

TEST_F(AreaTest, SelectedAreaBecomesOneStoredCaptureWithCardAndPreviousArea) {
  LogCapture log;
  devices_->displays = {{7, QRectF(0, 0, 400, 300), 1, nullptr}};
  // Global y-up: a 100 × 50 area whose top edge is 20 points below the display's top.
  devices_->answers.push_back(
      SelectionResult::area(7, QRectF(0, 0, 400, 300), QRectF(30, 230, 100, 50)));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));

  ASSERT_EQ(devices_->displayCalls.size(), 1u);
  // The selection covers y 230 to 280 with y up on a display 300 high, so its top edge is 300 −
  // 280 = 20 points down. x stays at 30.
  EXPECT_EQ(devices_->displayCalls[0].rect, QRectF(30, 20, 100, 50));
  EXPECT_FALSE(devices_->displayCalls[0].cursor);
  // A live grab waits once for the cover, so that the cover isn't in the picture.
  EXPECT_EQ(devices_->coverWaits, 1);
  ASSERT_EQ(devices_->selectCalls.size(), 1u);
  EXPECT_FALSE(devices_->selectCalls[0].keepOpen);

  const QStringList files = captureFiles();
  ASSERT_EQ(files.size(), 1);
  const QImage stored(QDir(library_->captures()).filePath(files[0]));
  // At factor 1 a point is a pixel, so 100 × 50 points give 100 × 50 pixels.
  EXPECT_EQ(stored.size(), QSize(100, 50));
  EXPECT_EQ(stored.pixelColor(50, 25).rgb(), FakeCaptureDevices::colorOf(7).rgb());
  EXPECT_EQ(QDir(library_->thumbs()).entryList(QDir::Files).size(), 1);
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].kind, "image");
  ASSERT_EQ(cards().size(), 1);
  EXPECT_EQ(cards()[0]->record()->id, rows()[0].id);
  EXPECT_TRUE(log.contains("thumbnail visible"));
  EXPECT_EQ(sound_->played, QStringList{"screen-capture"});

  const auto previous = loadPreviousArea();
  ASSERT_TRUE(previous);
  // The flipped rectangle is what gets stored, the same one the grab used, so a repeat can use it
  // without another conversion.
  EXPECT_EQ(*previous, (PreviousArea{7, QRectF(30, 20, 100, 50)}));
}

TEST_F(AreaTest, CancelledSelectionOrVanishedDisplayEndsSilently) {
  devices_->answers.push_back(SelectionResult::cancelled());
  // No display has the id 99, as if it had been unplugged during the selection. The command treats
  // this like a cancel, without an alert.
  devices_->answers.push_back(SelectionResult::area(99, QRectF(0, 0, 10, 10), QRectF(0, 0, 5, 5)));
  for (int i = 0; i < 2; ++i)
    runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  EXPECT_TRUE(devices_->displayCalls.empty());
  EXPECT_TRUE(captureFiles().isEmpty());
  EXPECT_TRUE(prompts_->alerts.isEmpty());
  EXPECT_FALSE(loadPreviousArea());
}

TEST_F(AreaTest, SecondCommandWhileSelectingReturnsAtOnce) {
  devices_->holdSelection = true;
  // Runs as far as the held selection and stays there, so the next two commands meet a selection
  // in progress.
  auto first = controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now());
  runTask(controller_->captureArea(CaptureAction::copy, std::chrono::steady_clock::now()));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  // Neither the second area command nor the window command opened a selection: both respect the
  // one on screen.
  EXPECT_EQ(devices_->selectCalls.size(), 1u);
  devices_->answer(SelectionResult::cancelled());
  runTask(std::move(first));
  EXPECT_TRUE(captureFiles().isEmpty());
}

TEST_F(AreaTest, FrozenStillsAreCutWithTheirDisplaysPixelFactor) {
  defaults().setValue(key::freezeScreen, true);
  devices_->displays = {{1, QRectF(0, 0, 400, 300), 1, nullptr},
                        {2, QRectF(400, 0, 200, 150), 2, nullptr}};
  // Display 2 starts at x 400, so global 410.25 lies 10.25 points inside it. The cut must subtract
  // that origin before it applies the factor 2.
  devices_->answers.push_back(
      SelectionResult::area(2, QRectF(400, 0, 200, 150), QRectF(410.25, 10, 50, 40)));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));

  ASSERT_EQ(devices_->selectCalls.size(), 1u);
  EXPECT_EQ(devices_->selectCalls[0].stills.size(), 2);
  EXPECT_EQ(devices_->displayCalls.size(), 2u);  // both stills, no live grab
  // The pixels come from a still taken before the selection, so there is no cover to wait for.
  EXPECT_EQ(devices_->coverWaits, 0);
  const QImage stored(QDir(library_->captures()).filePath(captureFiles().value(0)));
  // x 10.25 pt → 20.5 px widened to 20…120: 101 px wide; 40 pt → 80 px high.
  EXPECT_EQ(stored.size(), QSize(101, 80));
  EXPECT_EQ(stored.pixelColor(0, 0).rgb(), FakeCaptureDevices::colorOf(2).rgb());
}

TEST_F(AreaTest, FailedStillIsReplacedByALiveCaptureAfterTheCoverWait) {
  defaults().setValue(key::freezeScreen, true);
  // The failing call is the one for the still. The live grab after the selection is a later call
  // and succeeds.
  devices_->failFirstCalls = 1;
  devices_->answers.push_back(
      SelectionResult::area(1, QRectF(0, 0, 400, 300), QRectF(0, 0, 40, 30)));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  EXPECT_EQ(devices_->coverWaits, 1);
  EXPECT_EQ(captureFiles().size(), 1);
}

TEST(CutFromStill, EmptyOrOutsideGivesNoImage) {
  // 100 × 80 pixels for a display of 50 × 40 points, so each point is 2 pixels.
  QImage still(100, 80, QImage::Format_ARGB32);
  still.fill(Qt::blue);
  // x 60 lies beyond the display's width of 50, so nothing overlaps. The next case lies inside but
  // has no width.
  EXPECT_TRUE(cutFromStill(still, QRectF(0, 0, 50, 40), QRectF(60, 0, 10, 10)).isNull());
  EXPECT_TRUE(cutFromStill(still, QRectF(0, 0, 50, 40), QRectF(10, 10, 0, 5)).isNull());
  // 5 × 5 points at factor 2 are 10 × 10 pixels.
  EXPECT_EQ(cutFromStill(still, QRectF(0, 0, 50, 40), QRectF(10, 10, 5, 5)).size(), QSize(10, 10));
}

TEST(PreviousAreaJson, EncodesAndDecodesTheStoredForm) {
  // The rectangle is written as origin and size in two nested pairs, and whole numbers get no
  // decimal point.
  EXPECT_EQ(PreviousArea({1, QRectF(120, 80, 640, 400)}).toJson(),
            R"({"displayID":1,"rect":[[120,80],[640,400]]})");
  struct Case {
    const char* json;
    std::optional<PreviousArea> expected;
  };
  // Fractions and unknown fields are accepted. A missing field, an id given as text, a flat list
  // of four numbers, a negative id and text that isn't JSON all give no area instead of an error.
  const Case cases[] = {
      {R"({"displayID":1,"rect":[[0,0],[100,50]]})", PreviousArea{1, QRectF(0, 0, 100, 50)}},
      {R"({"displayID":3,"rect":[[1.5,2],[3,4]],"extra":true})",
       PreviousArea{3, QRectF(1.5, 2, 3, 4)}},
      {R"({"displayID":1})", std::nullopt},
      {R"({"rect":[[0,0],[1,1]]})", std::nullopt},
      {R"({"displayID":"1","rect":[[0,0],[1,1]]})", std::nullopt},
      {R"({"displayID":1,"rect":[0,0,1,1]})", std::nullopt},
      {R"({"displayID":-1,"rect":[[0,0],[1,1]]})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviousArea::fromJson(c.json), c.expected) << c.json;
}

// Derives from GateTest and not from AreaTest, so inline annotation keeps its default here.
class PreviousAreaTest : public GateTest {};

TEST_F(PreviousAreaTest, RepeatsTheStoredAreaWithoutASelection) {
  savePreviousArea({1, QRectF(10, 20, 60, 40)});
  QSignalSpy finished(controller_.get(), &CaptureController::commandFinished);
  controller_->capturePreviousArea();
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(5000));
  }
  ASSERT_EQ(devices_->displayCalls.size(), 1u);
  EXPECT_EQ(devices_->displayCalls[0].rect, QRectF(10, 20, 60, 40));
  EXPECT_TRUE(devices_->selectCalls.empty());
  EXPECT_EQ(captureFiles().size(), 1);
  // A repeat is counted under its own event and not as an area capture as well.
  EXPECT_EQ(usageCount("capture_previous"), 1);
  EXPECT_EQ(usageCount("capture_area"), 0);
}

TEST_F(PreviousAreaTest, StoredAreaIsClippedToTheDisplayOrFallsBackToTheAreaCommand) {
  struct Case {
    std::optional<PreviousArea> stored;
    std::optional<QRectF> grabbed;  // none: the area command ran instead
  };
  // The display is 400 × 300. An area from (350, 250) to (450, 350) is cut at (400, 300), which
  // leaves 50 × 50. An area starting at x 500 has nothing left, and display 9 doesn't exist, so
  // both fall back, as does having no stored area.
  const Case cases[] = {
      {PreviousArea{1, QRectF(350, 250, 100, 100)}, QRectF(350, 250, 50, 50)},
      {PreviousArea{1, QRectF(500, 0, 50, 50)}, std::nullopt},
      {PreviousArea{9, QRectF(0, 0, 50, 50)}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // The stored area is written in each round. The empty object has no fields to decode, so it
  // replaces what an earlier round stored with no area.
  for (const Case& c : cases) {
    makeController();
    if (c.stored)
      savePreviousArea(*c.stored);
    else
      defaults().setValue(key::previousArea, QByteArray("{}"));
    QSignalSpy finished(controller_.get(), &CaptureController::commandFinished);
    controller_->capturePreviousArea();
    if (finished.isEmpty()) {
      ASSERT_TRUE(finished.wait(5000));
    }
    if (c.grabbed) {
      ASSERT_EQ(devices_->displayCalls.size(), 1u);
      EXPECT_EQ(devices_->displayCalls[0].rect, *c.grabbed);
    } else {
      // No answer is queued, so the selection ends without an area and no grab follows.
      EXPECT_EQ(devices_->selectCalls.size(), 1u);  // the full area command
      EXPECT_TRUE(devices_->displayCalls.empty());
    }
    // Only an area capture writes the previous area.
    EXPECT_EQ(loadPreviousArea(), c.stored);
  }
  // Usage adds up over all four rounds, unlike the device calls: three fell back and count as area
  // captures, one was a real repeat.
  EXPECT_EQ(usageCount("capture_area"), 3);
  EXPECT_EQ(usageCount("capture_previous"), 1);
}

}  // namespace
}  // namespace orvixel::test
