#pragma once

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/core/RecordingPanels.h"
#include "Orvixel/core/Subsystems.h"
#include "Orvixel/library/CaptureRecord.h"
#include "Orvixel/overlay/SelectionResult.h"
#include "Orvixel/recording/RecordingSetup.h"
#include "Orvixel/recording/RecordingTarget.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class CameraBubble;
class CaptureController;
class ClickRipples;
class KeystrokeHUD;
class Recorder;
class RecordingControls;
struct RecordingResult;

// Runs a screen recording from the "Record Screen" command to the stopped recorder, then
// finishes the movie into the library: idle → choosing → countdown → recording ⇄ paused →
// saving → idle. One instance lives for the run; everything runs on the main thread, and each
// command that arrives while an earlier one waits is filtered by the state alone.
class RecordingController : public shell::RecordingController {
  Q_OBJECT

 public:
  // The pieces the workflow reaches outside itself; empty members get the real ones.
  struct Hooks {
    // Bytes available on the volume of a folder; none when unknown.
    std::function<std::optional<int64_t>(const QString& folder)> freeSpace;
    std::function<std::unique_ptr<Recorder>(const QString& rawPath)> makeRecorder;
    // False when the user cancelled.
    std::function<QCoro::Task<bool>(QRectF over, int from)> countdown;
    std::function<std::unique_ptr<AreaBorder>()> makeBorder;
    // The setup over the picked rectangle (global points) on its display; none when cancelled.
    std::function<QCoro::Task<std::optional<RecordingChoice>>(uint32_t display, QRectF rect)> setup;
    // Our windows that stay in the recorded picture.
    std::function<QList<uint32_t>()> keptWindows;
    // The click rings over a screen frame and the keystroke display over the recorded
    // rectangle (global points); the display is none when the keyboard cannot be watched.
    std::function<std::unique_ptr<ClickRipples>(QRectF screenFrame)> makeRipples;
    std::function<std::unique_ptr<KeystrokeHUD>(QRectF recorded)> makeKeys;
  };

  RecordingController(CaptureController& capture, Hooks hooks, QObject* parent = nullptr);
  ~RecordingController() override;

  State state() const override { return state_; }
  double elapsed() const override { return elapsed_; }
  const std::optional<RecordingTarget>& target() const { return target_; }
  const QString& id() const { return id_; }
  bool gif() const { return gif_; }
  const std::optional<SelectionResult>& lastArea() const { return lastArea_; }
  RecordingControls* controls() const { return controls_.get(); }
  ClickRipples* ripples() const { return ripples_.get(); }
  KeystrokeHUD* keys() const { return keys_.get(); }
  CameraBubble* camera() const { return camera_.get(); }

  void recordScreen() override;
  void togglePause() override;
  void restartRecording() override;
  void stopRecording(bool save) override;
  QCoro::Task<> runSelfTest(double seconds) override;

  // Starts a recording of `target` (countdown, decorations, recorder); also the restart's and
  // the self-test's way in.
  QCoro::Task<> start(RecordingTarget target);

  // The microphone for a recording when `recordMic` is on: `micDeviceID`, else the default
  // input; none without one.
  static std::optional<QString> microphoneDeviceID();

 private:
  QCoro::Task<> begin();
  QCoro::Task<bool> hasEnoughDiskSpace();
  void endChoosing();
  void removeDecorations();
  void closeControls();
  // The camera bubble, click rings and keystroke display of a starting recording (kept across a
  // restart) and the windows of theirs that stay in the picture.
  void showDecorations(const QRectF& recorded, const QRectF& screenFrame);
  QList<uint32_t> decorationWindows() const;
  void tick();
  void setState(State state);
  void setElapsed(double elapsed);
  std::optional<QRectF> frameOfDisplay(uint32_t display) const;
  QRectF globalRectOf(const RecordingTarget& target) const;
  QCoro::Task<> restartTask(std::shared_ptr<Recorder> old, RecordingTarget target);

  // Finishing (its own file).
  QCoro::Task<> finishRecording(std::shared_ptr<Recorder> recorder, bool save, QString id,
                                bool gif);
  QCoro::Task<> finishSaved(const RecordingResult& result, const QString& id, bool gif);
  void fallback(const RecordingResult& result, const QString& id, const QString& error);
  bool insertRow(const CaptureRecord& record);
  void reset();

  CaptureController& capture_;
  Hooks hooks_;
  State state_ = State::idle;
  double elapsed_ = 0;
  std::shared_ptr<Recorder> recorder_;
  std::optional<RecordingTarget> target_;
  bool gif_ = false;
  QString id_;
  std::optional<QElapsedTimer> segmentStart_;
  double elapsedBeforeSegment_ = 0;
  QTimer timer_;
  std::unique_ptr<AreaBorder> border_;
  bool borderShown_ = false;
  std::unique_ptr<RecordingControls> controls_;
  std::shared_ptr<CameraBubble> camera_;
  std::unique_ptr<ClickRipples> ripples_;
  std::unique_ptr<KeystrokeHUD> keys_;
  std::optional<SelectionResult> lastArea_;
  bool coverShown_ = false;
};

}  // namespace orvixel
