/*
 * Runs the recording workflow from the area pick to the stored movie over scripted screen, audio,
 * camera and prompts. The hooks built in make() read the fixture's fields when they are called, so
 * a test can change the free space, the countdown's answer or a stream failure after SetUp. A test
 * usually starts with recordAnArea(), sends pictures with frames(), then pauses, restarts or stops
 * through the controller. The outcome is read from the alerts and toasts, the cover count, the
 * library's rows and its files. The work is asynchronous, so end states are awaited before they
 * are checked.
 */
#include "Orvixel/recording/RecordingController.h"

#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "Orvixel/recording/Recorder.h"
#include "Orvixel/recording/RecordingControls.h"
#include "platform/camera/CameraFeed.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/FakeScreenSource.h"
#include "platform/session/ScreenLock.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/controller/ControllerFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedRecorderSources.h"

#include <QDir>

namespace orvixel::test {
namespace {

constexpr int64_t kMs = 1'000'000;

// The workflow over the scripted desktop and prompts, with recorders fed by the test.
class RecordingControllerTest : public ControllerTest {
 protected:
  // The base fixture goes first because make() uses its controller_. The fake screen, the defaults
  // and the permission are in place before the controller is built. The countdown is off here, so
  // only a test that switches it on reaches that hook.
  void SetUp() override {
    ControllerTest::SetUp();
    auto source = std::make_unique<FakeScreenSource>();
    ShareableContent content;
    content.displays << DisplayInfo{1, QStringLiteral("test"), QRect(0, 0, 400, 300), 1.0};
    source->setContent(content);
    previousSource_ = setScreenSource(std::move(source));
    defaults().setValue(key::recordCountdown, false);
    fakePermissions().setGranted(Permission::ScreenRecording, true);
    make();
  }
  // Takes things down in reverse: the recording controller goes while the base's controller_, to
  // which it was given a reference, and the fake screen source still exist.
  void TearDown() override {
    recording_.reset();
    setScreenSource(std::move(previousSource_));
    ControllerTest::TearDown();
  }

  void make() {
    RecordingController::Hooks hooks;
    hooks.freeSpace = [this](const QString&) { return freeBytes_; };
    // The stream gets sink_, the shared handler that frames() calls later, and whether it fails is
    // decided when the stream is made. Ownership of the recorder goes to the caller, while
    // recorder_ keeps a plain pointer to the newest one and is usable only as long as that
    // recorder lives.
    hooks.makeRecorder = [this](const QString& raw) {
      Recorder::Sources sources;
      sources.stream = [this] { return std::make_unique<ScriptedStream>(sink_, streamFails_); };
      sources.audio = &audio_;
      // The handler is dropped, so no real click reaches the recorder and the test does not depend
      // on the mouse.
      sources.clicks = [](ClickMonitor::Handler) { return std::make_unique<ClickMonitor>(); };
      sources.mouseLocation = [] { return QPointF(10, 10); };
      sources.now = [this] { return now_.load(); };
      auto recorder = std::make_unique<Recorder>(raw, std::move(sources));
      recorder_ = recorder.get();
      return recorder;
    };
    hooks.countdown = [this](QRectF, int) -> QCoro::Task<bool> {
      ++countdowns_;
      co_return countdownRuns_;
    };
    hooks.makeRipples = [](QRectF frame) {
      return std::make_unique<ClickRipples>(
          frame, [](ClickMonitor::Handler) { return std::make_unique<ClickMonitor>(); });
    };
    hooks.makeKeys = [this](QRectF r) {
      KeystrokeHUD::Sources sources;
      sources.monitor = [](KeyMonitor::Handler) { return std::make_unique<KeyMonitor>(); };
      sources.lock = &lock_;
      return KeystrokeHUD::make(r, std::move(sources));
    };
    hooks.setup = [this](uint32_t, QRectF rect) -> QCoro::Task<std::optional<RecordingChoice>> {
      // Accepts the offered rectangle unchanged and asks for a video, not a GIF. The camera is
      // moved out, so a second setup in the same test would answer without one.
      co_return RecordingChoice{rect, false, std::move(camera_)};
    };
    recording_ = std::make_unique<RecordingController>(*controller_, std::move(hooks));
  }

  using State = RecordingController::State;

  // An area pick answered with a rectangle of display 1, recorded as a video.
  void recordAnArea() {
    // The answer is queued before the command that consumes it. recordScreen() is already in the
    // choosing state when it returns, so the wait below cannot end on the initial idle state. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    devices_->answers.push_back(
        SelectionResult::area(1, QRectF(0, 0, 400, 300), QRectF(40, 60, 200, 100)));
    recording_->recordScreen();
    ASSERT_TRUE(eventually([&] { return recording_->state() != State::choosing; }));
  }

  // Sends complete pictures 100 ms apart on the scripted clock, each with a hue 30 degrees further
  // on so that neighbours differ. Waiting for the recorder after each one means that all of them
  // are handled when this returns. Call it only after recording has begun, since it uses recorder_
  // and sink_.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      now_ += 100 * kMs;
      StreamFrame f;
      f.time = now_;
      f.status = FrameStatus::complete;
      f.image = QImage(200, 100, QImage::Format_RGB32);
      f.image.fill(QColor::fromHsv(i * 30 % 360, 255, 255));
      (*sink_)(std::move(f));
      recorder_->waitUntilIdle();
    }
  }

  // The larger limit leaves time for a stop that also has to write the final movie, its poster and
  // its thumbnail.
  void waitForIdle() {
    ASSERT_TRUE(eventually([&] { return recording_->state() == State::idle; }, 20000));
  }

  QStringList rawMovies() const { return QDir(library_->recordings()).entryList(QDir::Files); }

  std::optional<int64_t> freeBytes_ = int64_t(50'000'000'000);
  bool streamFails_ = false;
  bool countdownRuns_ = true;
  int countdowns_ = 0;
  std::shared_ptr<ScreenStream::FrameHandler> sink_ =
      std::make_shared<ScreenStream::FrameHandler>();
  ScriptedAudio audio_;
  // Atomic, so that the recorder's clock hook can read it from another thread while frames() moves
  // it.
  std::atomic<int64_t> now_{100'000 * kMs};
  // Not owned. It stays null until a recorder is made, which lets a test show that none was.
  Recorder* recorder_ = nullptr;
  std::unique_ptr<ScreenSource> previousSource_;
  FakeScreenLock lock_;
  std::shared_ptr<CameraBubble> camera_;  // what the next setup answers with
  std::unique_ptr<RecordingController> recording_;
};

TEST_F(RecordingControllerTest, TooLittleFreeSpaceAlertsAndStaysIdleWithoutPickOrCover) {
  // One byte below the limit of two billion. The refusal has to come before the pick and the
  // cover, so neither may have been shown.
  freeBytes_ = 1'999'999'999;
  recording_->recordScreen();
  ASSERT_TRUE(eventually([&] { return !prompts_->alerts.isEmpty(); }));
  EXPECT_EQ(prompts_->alerts.front().first, "Not enough disk space");
  EXPECT_EQ(recording_->state(), State::idle);
  EXPECT_TRUE(devices_->selectCalls.empty());
  EXPECT_EQ(devices_->coverShows, 0);
}

TEST_F(RecordingControllerTest, SecondCommandWhileChoosingDoesNothingAndCancelGivesTheCoverBack) {
  // Keeps the pick open until answer() is called, so the second command surely arrives while the
  // first is still choosing.
  devices_->holdSelection = true;
  recording_->recordScreen();
  EXPECT_EQ(recording_->state(), State::choosing);
  recording_->recordScreen();
  ASSERT_TRUE(eventually([&] { return devices_->selectCalls.size() == 1; }));
  EXPECT_EQ(devices_->coverCount, 1);
  devices_->answer(SelectionResult::cancelled());
  waitForIdle();
  // Counted again at idle, because a wrongly started second pick could have appeared after the
  // first check.
  EXPECT_EQ(devices_->selectCalls.size(), 1u);
  EXPECT_EQ(devices_->coverCount, 0);
}

TEST_F(RecordingControllerTest, FailedStartAlertsAndRemovesEverything) {
  // Read when the recorder asks for its stream, so setting it after make() still takes effect.
  streamFails_ = true;
  recordAnArea();
  waitForIdle();
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_EQ(prompts_->alerts.front().first, "Couldn't start recording");
  EXPECT_EQ(devices_->coverCount, 0);
  EXPECT_TRUE(rawMovies().isEmpty());
}

TEST_F(RecordingControllerTest, CancelledCountdownEndsIdleWithoutRecorder) {
  defaults().setValue(key::recordCountdown, true);
  // The countdown hook now answers false, as for a cancelled countdown. The recorder is made only
  // after a countdown that ran to its end, so recorder_ must still be null.
  countdownRuns_ = false;
  recordAnArea();
  waitForIdle();
  EXPECT_EQ(countdowns_, 1);
  EXPECT_EQ(recorder_, nullptr);
  EXPECT_EQ(devices_->coverCount, 0);
}

TEST_F(RecordingControllerTest, StopBeforeAnyFrameSavesNothing) {
  recordAnArea();
  ASSERT_EQ(recording_->state(), State::recording);
  EXPECT_EQ(recording_->target()->kind, RecordingTarget::Kind::area);
  // The local rectangle counts y down from the display's top, while the pick counts it up: 300 -
  // (60 + 100) = 140.
  EXPECT_EQ(recording_->target()->local, QRectF(40, 140, 200, 100));
  // The setup's answer is remembered for the next recording.
  EXPECT_EQ(defaults().value(key::recordLastArea).toList().size(), 5);
  // True asks to keep the recording and false to discard it. With no frame received there is
  // nothing to keep, so this ends with a notice and without a row.
  recording_->stopRecording(true);
  recording_->stopRecording(true);  // ignored once stopping
  waitForIdle();
  EXPECT_EQ(prompts_->toastTitles(), QStringList{"Nothing was recorded"});
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(devices_->coverCount, 0);
}

TEST_F(RecordingControllerTest, DiscardDeletesTheRawMovie) {
  recordAnArea();
  frames(3);
  // The raw movie exists while recording, so the empty folder at the end proves a deletion and not
  // a file that was never written.
  EXPECT_EQ(rawMovies().size(), 1);
  recording_->stopRecording(false);
  waitForIdle();
  EXPECT_EQ(prompts_->toastTitles(), QStringList{"Recording discarded"});
  EXPECT_TRUE(rawMovies().isEmpty());
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(RecordingControllerTest, SavedVideoLeavesFilesAndRowAndNoRawMovie) {
  recordAnArea();
  // These ten frames and the five after the pause lie 100 ms apart, so first to last spans 1.4 s
  // and the stored length must exceed 1000 ms. The scripted clock stands still during the pause.
  frames(10);
  recording_->togglePause();
  EXPECT_EQ(recording_->state(), State::paused);
  recording_->togglePause();
  EXPECT_EQ(recording_->state(), State::recording);
  frames(5);
  // Kept before the stop, so that the row and the file names can be compared with it once the
  // controller is idle.
  const QString id = recording_->id();
  recording_->stopRecording(true);
  waitForIdle();
  ASSERT_EQ(rows().size(), 1);
  const CaptureRecord row = rows().front();
  EXPECT_EQ(row.id, id);
  EXPECT_EQ(row.kind, "video");
  EXPECT_EQ(row.fileName, id + ".mp4");
  EXPECT_EQ(row.width, 200);
  EXPECT_EQ(row.height, 100);
  EXPECT_GT(*row.durationMs, 1000);
  EXPECT_TRUE(captureFiles().contains(id + ".poster.jpg"));
  EXPECT_TRUE(QFile::exists(library_->thumbnailPath(id)));
  EXPECT_TRUE(rawMovies().isEmpty());
  EXPECT_TRUE(prompts_->alerts.isEmpty());
}

TEST_F(RecordingControllerTest, RestartWhilePausedDropsTheOldMovieAndStartsAfresh) {
  defaults().setValue(key::recordKeys, true);
  // The corner lies 24 points inside the area's origin: 40 + 24 and 60 + 24. The setup moves
  // camera_ away, so a plain pointer is kept for the comparisons below.
  camera_ = std::make_shared<CameraBubble>(QString(), QPointF(64, 84),
                                           std::make_unique<FakeCameraFeed>());
  CameraBubble* bubble = camera_.get();
  recordAnArea();
  ClickRipples* ripples = recording_->ripples();
  KeystrokeHUD* keys = recording_->keys();
  ASSERT_NE(ripples, nullptr);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(recording_->camera(), bubble);
  // The rings cover the recorded display; the keys sit over the recorded area.
  EXPECT_EQ(ripples->screenFrame(), QRectF(0, 0, 400, 300));
  EXPECT_EQ(keys->panel()->geometry(),
            toQt(KeystrokeHUD::frameFor(QRectF(40, 60, 200, 100))).toAlignedRect());
  frames(3);
  const QString first = recording_->id();
  recording_->togglePause();
  recording_->restartRecording();
  ASSERT_TRUE(eventually([&] { return recording_->state() == State::recording; }));
  EXPECT_NE(recording_->id(), first);
  // No frame has reached the new recorder yet, so any other value would be time carried over from
  // the dropped movie.
  EXPECT_EQ(recording_->elapsed(), 0);
  EXPECT_FALSE(rawMovies().contains(first + ".raw.mov"));
  EXPECT_NE(recording_->controls(), nullptr);
  EXPECT_EQ(devices_->coverCount, 1);  // the cover stays up across the restart
  // So do the decorations.
  EXPECT_EQ(recording_->ripples(), ripples);
  EXPECT_EQ(recording_->keys(), keys);
  EXPECT_EQ(recording_->camera(), bubble);
  recording_->stopRecording(false);
  waitForIdle();
  EXPECT_TRUE(rows().isEmpty());
  // A restart keeps the decorations, but the end of the recording must release every one of them
  // along with the controls and the cover.
  EXPECT_EQ(recording_->controls(), nullptr);
  EXPECT_EQ(recording_->ripples(), nullptr);
  EXPECT_EQ(recording_->keys(), nullptr);
  EXPECT_EQ(recording_->camera(), nullptr);
  EXPECT_EQ(devices_->coverCount, 0);
}

TEST_F(RecordingControllerTest, FailedFinalPassKeepsTheRawMovieAsMovWithItsAlert) {
  recordAnArea();
  frames(5);
  const QString id = recording_->id();
  // The final movie's place is taken by a folder, so the pass cannot write it.
  ASSERT_TRUE(QDir(library_->captures()).mkpath(id + ".mp4"));
  recording_->stopRecording(true);
  waitForIdle();
  ASSERT_EQ(prompts_->alerts.size(), 1);
  EXPECT_EQ(prompts_->alerts.front().first, "Recording saved without the final pass");
  EXPECT_TRUE(prompts_->alerts.front().second.startsWith("It's in History as a .mov file. "));
  ASSERT_EQ(rows().size(), 1);
  const CaptureRecord row = rows().front();
  EXPECT_EQ(row.kind, "video");
  EXPECT_EQ(row.fileName, id + ".mov");
  // Without the final pass the size and length are stored as zeros, and there is no poster or
  // thumbnail. The byte count is still filled in from a real file.
  EXPECT_EQ(row.width, 0);
  EXPECT_EQ(row.height, 0);
  EXPECT_EQ(*row.durationMs, 0);
  EXPECT_GT(row.sizeBytes, 0);
  EXPECT_TRUE(captureFiles().contains(id + ".mov"));
  EXPECT_FALSE(captureFiles().contains(id + ".poster.jpg"));
  EXPECT_FALSE(QFile::exists(library_->thumbnailPath(id)));
  EXPECT_TRUE(rawMovies().isEmpty());
}

}  // namespace
}  // namespace orvixel::test
