#pragma once

#include "Orvixel/recording/PointerTrack.h"
#include "Orvixel/recording/RecordingOptions.h"
#include "Orvixel/recording/RecordingTarget.h"
#include "platform/audio/AudioCapture.h"
#include "platform/input/ClickMonitor.h"
#include "platform/screen/ScreenStream.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct AVFrame;

namespace orvixel {

class MovieWriter;
class SerialQueue;
class VideoConverter;

struct RecordingResult {
  QString rawPath;
  RecordingStats stats;
  std::optional<QByteArray> pointerTrack;
};

// Records one screen target, the system's sound and optionally a microphone into one raw movie,
// with pauses that leave no gap. One recorder serves one recording: make it, set onStreamError,
// startRecording, pause/resume any number of times, stop.
//
// Every picture, sound piece, click, pause and resume is handled on the recorder's own serial
// queue, where all the state of the recording lives; times are nanoseconds on the monotonic
// clock, the clock every source stamps its samples with.
class Recorder : public QObject {
  Q_OBJECT

 public:
  // The sources; empty members get the real ones.
  struct Sources {
    std::function<std::unique_ptr<ScreenStream>()> stream;
    AudioSystem* audio = nullptr;
    std::function<std::unique_ptr<ClickMonitor>(ClickMonitor::Handler)> clicks;
    std::function<QPointF()> mouseLocation;  // global points; called on the queue
    std::function<int64_t()> now;            // the monotonic clock
  };

  explicit Recorder(QString rawPath, QObject* parent = nullptr);
  Recorder(QString rawPath, Sources sources, QObject* parent = nullptr);
  ~Recorder() override;

  // Runs on the main thread when the stream ends by itself (the display or window went).
  std::function<void(std::exception_ptr)> onStreamError;

  // Sets everything up and starts the capture; the stats hold the video size. Throws
  // CaptureError (permissionMissing, displayNotFound, windowNotFound), ScreenError or
  // MediaError. A failed start takes down what it had set up and removes the raw file.
  QCoro::Task<RecordingStats> startRecording(const RecordingTarget& target,
                                             const RecordingOptions& options);
  void pause();
  void resume();
  // The raw movie, its stats and the pointer track; nothing when no picture was ever written
  // (or on a second call).
  QCoro::Task<std::optional<RecordingResult>> stop();

  const QString& rawPath() const { return rawPath_; }

  // Blocks until everything handed to the recorder so far has been handled.
  void waitUntilIdle();

 private:
  RecordingStats start(const RecordingTarget& target, const RecordingOptions& options);
  void startSources(const RecordingOptions& options);
  void stopSources();
  void tearDown();
  QCoro::Task<std::optional<RecordingResult>> stopTask();

  // On the queue.
  void convertFrame(StreamFrame& frame);
  void countDropped();
  void appendVideo(int64_t time, const AVFrame& yuv);
  void appendAudio(int track, const std::vector<float>& samples, int64_t time);
  void recordClick(const Click& click);
  std::optional<RecordingResult> finish(int64_t stoppedAt);

  QString rawPath_;
  Sources sources_;
  std::unique_ptr<SerialQueue> queue_;
  std::unique_ptr<ScreenStream> stream_;
  std::unique_ptr<AudioCapture> systemAudio_;
  std::unique_ptr<AudioCapture> microphone_;
  std::unique_ptr<ClickMonitor> clickMonitor_;
  std::unique_ptr<MovieWriter> writer_;
  std::unique_ptr<VideoConverter> converter_;
  int systemTrack_ = -1;
  int micTrack_ = -1;
  std::unique_ptr<SerialQueue> converting_;  // pictures to encoder frames, in order
  std::atomic<int> pendingFrames_{0};        // taken, not yet written
  std::atomic<bool> missed_{false};          // a picture was dropped before its conversion
  bool started_ = false;

  // Touched on the queue only.
  std::optional<int64_t> sessionStart_;
  bool paused_ = false;
  int64_t pausedAt_ = 0;
  int64_t pauseOffset_ = 0;
  int64_t resumedAt_ = 0;
  int64_t lastVideoTime_ = -1;
  RecordingStats stats_;
  bool finished_ = false;
  PointerTrack pointer_;
};

}  // namespace orvixel
