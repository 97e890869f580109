/*
 * Takes a recording from the command to a running recorder and hands the stopped recorder on to be
 * finished. begin() checks the disk, obtains a rectangle and the user's choices, and passes a
 * target to start(), where a restart and the self-test join. The public commands are filtered by
 * state_ and, once recording, by recorder_, which is set only after the recorder has started. Work
 * that waits runs as coroutines on the main thread, so anything they need after a wait is held by
 * value or as a member. The screen cover, camera, click rings, keystroke display, border and
 * controls are given back together in removeDecorations(), while a restart keeps the first four.
 */
#include "Orvixel/recording/RecordingController.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/overlay/OverlaySystemHost.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/Countdown.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "Orvixel/recording/Recorder.h"
#include "Orvixel/recording/RecordingBorder.h"
#include "Orvixel/recording/RecordingControls.h"
#include "Orvixel/recording/RecordingRules.h"
#include "platform/audio/AudioCapture.h"
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"
#include "platform/media/MediaModule.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/FloatingPanel.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QUuid>

namespace orvixel {
namespace {

// The dot in the controls changes every half second of recorded time, so a 250 ms tick falls about
// twice in each step.
constexpr int kClockMs = 250;

// Each member is tested on its own, so a caller can replace one hook and keep the real others. It
// runs while hooks_ is initialised, and border_, declared later, is already made through the
// completed set.
RecordingController::Hooks withSystemHooks(RecordingController::Hooks hooks) {
  if (!hooks.freeSpace) {
    hooks.freeSpace = [](const QString& folder) -> std::optional<int64_t> {
      const QStorageInfo volume(folder);
      if (!volume.isValid() || !volume.isReady()) return std::nullopt;
      return volume.bytesAvailable();
    };
  }
  if (!hooks.makeRecorder) {
    hooks.makeRecorder = [](const QString& raw) { return std::make_unique<Recorder>(raw); };
  }
  if (!hooks.countdown)
    hooks.countdown = [](QRectF over, int from) { return Countdown::run(over, from); };
  if (!hooks.makeBorder) hooks.makeBorder = [] { return std::make_unique<RecordingBorder>(); };
  if (!hooks.setup) {
    // The setup gets the host by reference and may wait for the user, so the host is shared with
    // the stored hook and lives as long as it does.
    auto host = std::make_shared<OverlaySystemHost>();
    hooks.setup = [host](uint32_t display, QRectF rect) {
      return RecordingSetup::runOnDisplay(*host, display, rect);
    };
  }
  if (!hooks.keptWindows) hooks.keptWindows = [] { return QList<uint32_t>(); };
  if (!hooks.makeRipples)
    hooks.makeRipples = [](QRectF frame) { return std::make_unique<ClickRipples>(frame); };
  if (!hooks.makeKeys) hooks.makeKeys = [](QRectF r) { return KeystrokeHUD::make(r); };
  return hooks;
}

}  // namespace

RecordingController::RecordingController(CaptureController& capture, Hooks hooks, QObject* parent)
    : shell::RecordingController(parent),
      capture_(capture),
      hooks_(withSystemHooks(std::move(hooks))),
      border_(hooks_.makeBorder()) {
  timer_.setInterval(kClockMs);
  connect(&timer_, &QTimer::timeout, this, &RecordingController::tick);
  lastArea_ = recording::rememberedArea(defaults().value(key::recordLastArea),
                                        capture_.devices().screens());
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
RecordingController::~RecordingController() = default;

// The new value is stored before the signal goes out, so a listener that asks state() sees it;
// setting the same state again emits nothing.
void RecordingController::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

void RecordingController::setElapsed(double elapsed) {
  if (elapsed_ == elapsed) return;
  elapsed_ = elapsed;
  emit elapsedChanged(elapsed);
}

// ---- Starting -----------------------------------------------------------------------------------

void RecordingController::recordScreen() {
  if (state_ != State::idle) return;
  if (!permissions().preflight(Permission::ScreenRecording)) {
    capture_.prompts().showPermissionWindow();
    return;
  }
  Usage::record(UsageEvent::recording);
  // Taken at once, so a second command before the pick opens finds the workflow busy.
  setState(State::choosing);
  // The movie libraries load while the user picks, not after the Record click.
  preloadMediaModule();
  // The returned task is dropped on purpose: the coroutine runs at once to its first real wait and
  // continues from the event loop.
  begin();
}

// Shows the alert itself, so the caller only has to return to idle. It is asked before the cover
// and the pick, and a full disk costs the user no choices.
QCoro::Task<bool> RecordingController::hasEnoughDiskSpace() {
  if (recording::hasEnoughSpace(hooks_.freeSpace(capture_.library().captures()))) co_return true;
  capture_.prompts().alert(QStringLiteral("Not enough disk space"),
                           QStringLiteral("Recording needs at least 2 GB free."));
  co_return false;
}

QCoro::Task<> RecordingController::begin() {
  if (!co_await hasEnoughDiskSpace()) {
    setState(State::idle);
    co_return;
  }
  // The flag stands for one use of the cover that must be given back once, by endChoosing() or by
  // removeDecorations(), whichever comes first.
  if (!coverShown_) {
    coverShown_ = true;
    capture_.devices().showCover(false);
  }
  // Read anew, because the screens may have changed since the last recording. The area replaces
  // the pick only when the preference asks for it and its display is found; otherwise it is handed
  // to the pick.
  const std::optional<SelectionResult> remembered = recording::rememberedArea(
      defaults().value(key::recordLastArea), capture_.devices().screens());
  std::optional<CaptureScreen> screen;
  QRectF rect;
  if (remembered && defaults().boolValue(key::recordRememberArea)) {
    screen = capture_.devices().screenForDisplay(remembered->asArea()->displayID);
    rect = remembered->asArea()->globalRect;
  }
  if (!screen) {
    CaptureController::PickedArea picked =
        co_await capture_.pickArea(SelectionRecordingPick{remembered, QStringLiteral("record")});
    screen = picked.screen;
    rect = picked.rect;
  }
  if (!screen) {
    endChoosing();
    co_return;
  }
  const std::optional<RecordingChoice> choice = co_await hooks_.setup(screen->id, rect);
  if (!choice) {
    endChoosing();
    co_return;
  }
  const QRectF g = choice->globalRect;
  // The setup may have changed the rectangle, so its answer is remembered and not the picked one.
  // This happens before start(), so the area survives a cancelled countdown.
  lastArea_ = SelectionResult::area(screen->id, screen->frame, g);
  defaults().setValue(key::recordLastArea, recording::storedArea(screen->id, g));
  gif_ = choice->gif;
  // Must be set before start(), which collects the bubble's window for the recorder and closes the
  // bubble when the start fails.
  camera_ = choice->camera;
  co_await start(recording::targetForRect(screen->id, screen->frame, g));
  endChoosing();
}

// Harmless after a successful start: the state is then recording, so neither test passes and the
// cover stays until the recording stops.
void RecordingController::endChoosing() {
  if (state_ == State::choosing) setState(State::idle);
  if (state_ == State::idle && coverShown_) {
    coverShown_ = false;
    capture_.devices().hideCover();
  }
}

std::optional<QRectF> RecordingController::frameOfDisplay(uint32_t display) const {
  const std::optional<CaptureScreen> screen = capture_.devices().screenForDisplay(display);
  if (!screen) return std::nullopt;
  return screen->frame;
}

// Places the countdown, decorations and controls; the recorder gets the target itself. A window
// whose frame cannot be read falls back to the screen under the mouse, and to an empty rectangle
// without one.
QRectF RecordingController::globalRectOf(const RecordingTarget& target) const {
  if (target.kind != RecordingTarget::Kind::window)
    return recording::globalRectOf(target, frameOfDisplay(target.display));
  if (const std::optional<QRectF> frame = capture_.devices().windowFrame(target.window))
    return *frame;
  const std::optional<CaptureScreen> screen = capture_.devices().screenUnderMouse();
  return screen ? screen->frame : QRectF();
}

std::optional<QString> RecordingController::microphoneDeviceID() {
  const QString stored = defaults().stringValue(key::micDeviceID);
  if (!stored.isEmpty()) return stored;
  return audioSystem().defaultMicrophone();
}

QCoro::Task<> RecordingController::start(RecordingTarget target) {
  // Overlaps the loading with the countdown (the self-test and a restart come straight here).
  preloadMediaModule();
  target_ = target;
  const QRectF r = globalRectOf(target);
  if (defaults().boolValue(key::recordCountdown)) {
    setState(State::countdown);
    // No recorder exists yet, so a cancel only has to take down what the setup or an earlier take
    // left up.
    if (!co_await hooks_.countdown(r, 3)) {
      removeDecorations();
      setState(State::idle);
      co_return;
    }
  }
  // The first screen that touches the rectangle wins. With screens at x 0–1920 and 1920–3840, a
  // rectangle from 1800 to 2400 gets the first, although more of it lies on the second. Without a
  // match the rectangle itself serves.
  QRectF screenFrame = r;
  for (const CaptureScreen& screen : capture_.devices().screens()) {
    if (screen.frame.intersects(r)) {
      screenFrame = screen.frame;
      break;
    }
  }
  // Has to come before the options are filled in, since decorationWindows() can only list panels
  // that exist.
  showDecorations(r, screenFrame);
  // Names the raw movie here and the finished files and history row later; a restart draws a new
  // one.
  id_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString folder = capture_.library().recordings();
  QDir().mkpath(folder);
  std::shared_ptr<Recorder> recorder =
      hooks_.makeRecorder(QDir(folder).filePath(id_ + QStringLiteral(".raw.mov")));
  // The callback holds the controller weakly, so an error arriving after its end does nothing. An
  // error takes the same path as stop and save.
  QPointer<RecordingController> self(this);
  recorder->onStreamError = [self](std::exception_ptr) {
    if (self) self->stopRecording(true);
  };

  RecordingOptions options;
  options.fps = recording::recordingFPS(defaults().value(key::recordFPS));
  options.maxResolution1080p = defaults().boolValue(key::record1080p);
  options.retina1x = defaults().boolValue(key::recordRetina1x);
  // A GIF carries no sound, so neither audio source is asked for and the microphone permission is
  // not looked at.
  options.systemAudio = defaults().boolValue(key::recordSystemAudio) && !gif_;
  if (!gif_ && defaults().boolValue(key::recordMic)) {
    if (permissions().preflight(Permission::Microphone)) {
      options.micID = microphoneDeviceID();
    } else {
      capture_.prompts().toast(
          QStringLiteral("Recording without the microphone"),
          QStringLiteral("Allow it in your desktop's settings → Privacy & Security → Microphone"),
          2.5);
    }
  }
  options.showsCursor = defaults().boolValue(key::recordCursor);
  options.visibleWindows = decorationWindows() + hooks_.keptWindows();

  try {
    co_await recorder->startRecording(target, options);
  } catch (...) {
    // Kept so that the clean-up runs first and the error is sorted by type afterwards. recorder_
    // is still unset here, so the failed recorder goes with the local pointer.
    const std::exception_ptr failure = std::current_exception();
    removeDecorations();
    setState(State::idle);
    try {
      std::rethrow_exception(failure);
    } catch (const CaptureError& error) {
      if (error.kind() == CaptureError::Kind::permissionMissing) {
        capture_.prompts().showPermissionWindow();
        co_return;
      }
      capture_.prompts().alert(QStringLiteral("Couldn't start recording"), error.description());
    } catch (...) {
      capture_.prompts().alert(QStringLiteral("Couldn't start recording"), describeError(failure));
    }
    co_return;
  }
  recorder_ = std::move(recorder);
  if (target.kind == RecordingTarget::Kind::area) {
    border_->show(r);
    borderShown_ = true;
  }
  if (defaults().boolValue(key::recordShowControls)) {
    controls_ = std::make_unique<RecordingControls>(*this, r, screenFrame);
  }
  // A restart arrives with the previous take's time. The clock starts only now, so the countdown
  // and the recorder's preparation are not counted.
  setElapsed(0);
  elapsedBeforeSegment_ = 0;
  segmentStart_.emplace();
  segmentStart_->start();
  setState(State::recording);
  timer_.start();
}

// ---- While recording ----------------------------------------------------------------------------

void RecordingController::tick() {
  // Time is the sum of the closed segments plus the running one: paused at 12.5 s and resumed for
  // 3 s, it gives 15.5. The timer keeps firing during a pause, and the state test discards those
  // ticks.
  if (state_ != State::recording || !segmentStart_) return;
  setElapsed(elapsedBeforeSegment_ + segmentStart_->elapsed() / 1000.0);
}

void RecordingController::togglePause() {
  if (!recorder_) return;
  if (state_ == State::paused) {
    recorder_->resume();
    segmentStart_.emplace();
    segmentStart_->start();
    setState(State::recording);
  } else if (state_ == State::recording) {
    recorder_->pause();
    // The last published time becomes the base of the next segment, so the displayed figure does
    // not move on a pause.
    elapsedBeforeSegment_ = elapsed_;
    segmentStart_.reset();
    setState(State::paused);
  }
}

// Leaves the cover, camera, click rings and keystroke display up for the next take. The saving
// state turns away other commands while the old recorder stops.
void RecordingController::restartRecording() {
  if ((state_ != State::recording && state_ != State::paused) || !recorder_ || !target_) return;
  timer_.stop();
  if (borderShown_) border_->hide();
  borderShown_ = false;
  closeControls();
  std::shared_ptr<Recorder> old = std::move(recorder_);
  setState(State::saving);
  restartTask(std::move(old), *target_);
}

QCoro::Task<> RecordingController::restartTask(std::shared_ptr<Recorder> old,
                                               RecordingTarget target) {
  // The raw file is deleted only after the recorder has finished with it; without a result there
  // is no path to delete.
  const std::optional<RecordingResult> result = co_await old->stop();
  if (result) QFile::remove(result->rawPath);
  co_await start(target);
  // A start that did not take leaves the cover use to give back.
  endChoosing();
}

// The saving state is set first, so a second stop is ignored. The finishing task gets its own id
// and GIF flag and takes the recorder with it, leaving recorder_ empty.
void RecordingController::stopRecording(bool save) {
  if ((state_ != State::recording && state_ != State::paused) || !recorder_) return;
  setState(State::saving);
  timer_.stop();
  removeDecorations();
  finishRecording(std::move(recorder_), save, id_, gif_);
}

// Can be called at any stage, since each piece is tested before it is taken down. The border
// object stays for the next recording.
void RecordingController::removeDecorations() {
  if (coverShown_) {
    coverShown_ = false;
    capture_.devices().hideCover();
  }
  if (borderShown_) border_->hide();
  borderShown_ = false;
  closeControls();
  // Closed explicitly because begin() may still hold a share of the bubble when a start fails, so
  // dropping this pointer alone would not end it.
  if (camera_) camera_->close();
  camera_.reset();
  ripples_.reset();
  keys_.reset();
}

// Pieces that survived a restart are kept, not made twice. The rings cover the whole screen, the
// keystroke display only the recorded rectangle.
void RecordingController::showDecorations(const QRectF& recorded, const QRectF& screenFrame) {
  if (defaults().boolValue(key::recordClicks) && !ripples_)
    ripples_ = hooks_.makeRipples(screenFrame);
  if (defaults().boolValue(key::recordKeys) && !keys_) {
    keys_ = hooks_.makeKeys(recorded);
    // Without access to the keyboard there is nothing the user can allow on this desktop: the
    // recording goes on without the display.
    if (!keys_) captureLog().info(QStringLiteral("keystroke display unavailable"));
  }
}

QList<uint32_t> RecordingController::decorationWindows() const {
  QList<uint32_t> windows;
  auto add = [&windows](QWidget* panel) {
    // winId() creates the native window if there is none yet, so a panel has an id even before it
    // is shown.
    if (panel) windows << uint32_t(panel->winId());
  };
  if (camera_) add(camera_->panel());
  if (ripples_) add(ripples_->panel());
  if (keys_) add(keys_->panel());
  return windows;
}

void RecordingController::closeControls() {
  if (!controls_) return;
  controls_->panel()->orderOut();
  controls_.reset();
}

// ---- Self-test ----------------------------------------------------------------------------------

QCoro::Task<> RecordingController::runSelfTest(double seconds) {
  const std::vector<CaptureScreen> screens = capture_.devices().screens();
  if (screens.empty()) co_return;
  const uint32_t display = screens.front().id;
  // Cleared because the choice of an earlier recording would otherwise carry over.
  gif_ = false;
  const std::vector<double> area =
      qEnvironmentVariableIsSet("ORVIXEL_RECORD_TEST_AREA")
          ? recording::parseAreaNumbers(qEnvironmentVariable("ORVIXEL_RECORD_TEST_AREA"))
          : std::vector<double>();
  // A window number wins over an area, and an area counts only with exactly four numbers;
  // otherwise the first screen is recorded whole.
  const std::optional<uint32_t> window =
      recording::parseWindowNumber(qEnvironmentVariable("ORVIXEL_RECORD_TEST_WINDOW"));
  RecordingTarget target = RecordingTarget::ofDisplay(display);
  if (window)
    target = RecordingTarget::ofWindow(*window);
  else if (area.size() == 4)
    target = RecordingTarget::ofArea(display, QRectF(area[0], area[1], area[2], area[3]));
  // Nobody is to be recorded unknowingly because of a stray environment variable.
  captureLog().notice(QStringLiteral("self-test recording started for %1 s").arg(seconds));
  co_await start(target);

  // Negative waits become zero. With the pause variable set, 10 seconds run as 3 recorded, 2
  // paused and 7 recorded; a value of 2 still records the first 3.
  auto wait = [](double s) { return sleepForSeconds(std::max(0.0, s)); };
  if (qEnvironmentVariableIsSet("ORVIXEL_RECORD_TEST_PAUSE")) {
    co_await wait(3);
    togglePause();
    co_await wait(2);
    togglePause();
    co_await wait(seconds - 3);
  } else {
    co_await wait(seconds);
  }
  // Only begins the stop: the line printed next does not mean the movie is finished.
  stopRecording(true);
  std::fputs("self-test stopped\n", stdout);
  std::fflush(stdout);
}

}  // namespace orvixel
