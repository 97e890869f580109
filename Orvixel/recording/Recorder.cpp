/*
 * Turns screen pictures, sound and clicks into one raw movie and a pointer track. A picture goes
 * from the stream's handler to the conversion queue and then to the recorder's queue, where it is
 * written; sound and clicks go straight to the recorder's queue. Pauses are handled there too: the
 * total paused time is subtracted from later timestamps, and the first accepted picture sets the
 * zero of the time line. Stopping shuts the sources, drains the conversion queue and only then
 * posts the job that finishes the file, so converted pictures come before it.
 */
#include "Orvixel/recording/Recorder.h"

#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/recording/SerialQueue.h"
#include "platform/core/Tasks.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/log/Loggers.h"
#include "platform/media/MediaModule.h"
#include "platform/permissions/Permissions.h"
#include "platform/screen/ScreenSource.h"

#include <QFile>

#include <chrono>

namespace orvixel {
namespace {

constexpr int kQueueDepth = 6;  // pictures waiting for the encoder at most
constexpr double kSecondsPerNano = 1e-9;

int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The display a window mostly lies on: its scale is the window's.
const DisplayInfo* displayOfWindow(const ShareableContent& content, const QRect& frame) {
  const DisplayInfo* best = nullptr;
  // Starts below zero so that a window overlapping no display still gets the first one; null comes
  // back only when there are no displays. On equal overlaps the earlier display wins.
  qint64 bestArea = -1;
  for (const DisplayInfo& d : content.displays) {
    const QRect overlap = d.frame & frame;
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    if (area > bestArea) best = &d, bestArea = area;
  }
  return best;
}

// The recorded area in global points (y upwards), the coordinates of pointer locations.
QRectF pointerArea(const RecordingTarget& target, const QRect& windowPixels) {
  switch (target.kind) {
    case RecordingTarget::Kind::window: {
      const QPointF topLeft = fromXPixels(windowPixels.topLeft());
      // QRect's own bottomRight() lies one pixel short of the edge, so the far corner is built
      // from width and height. With y upwards that corner has the smaller y, which becomes the
      // rectangle's origin.
      const QPointF bottomRight = fromXPixels(windowPixels.topLeft() +
                                              QPointF(windowPixels.width(), windowPixels.height()));
      return QRectF(topLeft.x(), bottomRight.y(), bottomRight.x() - topLeft.x(),
                    topLeft.y() - bottomRight.y());
    }
    case RecordingTarget::Kind::display:
      return frameOfScreen(screenForDisplay(target.display));
    case RecordingTarget::Kind::area: {
      const QRectF frame = frameOfScreen(screenForDisplay(target.display));
      const QRectF& a = target.local;
      // The local rectangle counts y down from the display's top. On a frame at (0, 0) of 1440 ×
      // 900, a local area at (100, 50) of 400 × 300 gets y = 900 - 350 = 550, so its top edge is
      // at 850.
      return QRectF(frame.x() + a.x(), frame.y() + frame.height() - (a.y() + a.height()), a.width(),
                    a.height());
    }
  }
  return {};
}

QCoro::Task<RecordingStats> readyStats(RecordingStats stats) {
  co_return stats;
}

QCoro::Task<RecordingStats> failedStart(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Never reached, but it makes this function a coroutine, so the exception is kept in the task
  // and thrown where the task is awaited.
  co_return RecordingStats{};
}

}  // namespace

Recorder::Recorder(QString rawPath, QObject* parent)
    : Recorder(std::move(rawPath), Sources(), parent) {}

Recorder::Recorder(QString rawPath, Sources sources, QObject* parent)
    : QObject(parent), rawPath_(std::move(rawPath)), sources_(std::move(sources)) {
  if (!sources_.stream) sources_.stream = [] { return makeX11ScreenStream(); };
  if (!sources_.audio) sources_.audio = &audioSystem();
  if (!sources_.clicks)
    sources_.clicks = [](ClickMonitor::Handler h) { return makeClickMonitor(std::move(h)); };
  if (!sources_.mouseLocation) sources_.mouseLocation = [] { return mouseLocation(); };
  if (!sources_.now) sources_.now = monotonicNow;
  queue_ = std::make_unique<SerialQueue>();
  converting_ = std::make_unique<SerialQueue>();
}

Recorder::~Recorder() {
  stopSources();
  // What is still queued runs against the converter and the writer, which go after the queues.
  converting_.reset();
  // Goes second because conversion jobs post their pictures to this queue.
  queue_.reset();
}

QCoro::Task<RecordingStats> Recorder::startRecording(const RecordingTarget& target,
                                                     const RecordingOptions& options) {
  // A plain function: the setup runs now, and the task only carries its outcome.
  try {
    return readyStats(start(target, options));
  } catch (...) {
    return failedStart(std::current_exception());
  }
}

RecordingStats Recorder::start(const RecordingTarget& target, const RecordingOptions& options) {
  if (started_) throw Error(QStringLiteral("The recorder was already started."));
  // Set before the checks below, so a start that fails also uses up the recorder.
  started_ = true;
  if (!permissions().preflight(Permission::ScreenRecording))
    throw CaptureError(CaptureError::Kind::permissionMissing);
  const ShareableContent content = screenSource().content();

  StreamSettings stream;
  stream.fps = std::max(1, options.fps);
  stream.showsCursor = options.showsCursor;
  QSizeF measured;
  double scale = 1.0;
  QRect windowPixels;
  if (target.kind == RecordingTarget::Kind::window) {
    const WindowEntry* window = content.window(target.window);
    if (!window) throw CaptureError(CaptureError::Kind::windowNotFound);
    const DisplayInfo* display = displayOfWindow(content, window->frame);
    const double pixelsPerPoint = display ? display->scale : 1.0;
    windowPixels = window->frame;
    // Window frames are in pixels: 1600 × 1200 on a display of scale 2 measures 800 × 600 points,
    // recorded at scale 2, or at 1 with retina1x.
    measured = QSizeF(window->frame.size()) / pixelsPerPoint;
    scale = options.retina1x ? 1.0 : pixelsPerPoint;
    stream.target = {StreamTarget::Kind::window, 0, {}, target.window};
  } else {
    const DisplayInfo* display = content.display(target.display);
    if (!display) throw CaptureError(CaptureError::Kind::displayNotFound);
    // Ids in visibleWindows that match no current window are left out.
    for (const WindowEntry& w : content.windows)
      if (options.visibleWindows.contains(w.id)) stream.keptWindows << w.id;
    scale = options.retina1x ? 1.0 : display->scale;
    if (target.kind == RecordingTarget::Kind::area) {
      measured = target.local.size();
      // The stream wants pixels while the target is in points: at scale 2, 300 × 200 at (10, 20)
      // becomes 600 × 400 at (20, 40). This uses the display's scale even with retina1x, which
      // affects only the video size.
      const QRectF pixels(target.local.topLeft() * display->scale,
                          target.local.size() * display->scale);
      stream.target = {StreamTarget::Kind::area, target.display, pixels.toRect(), 0};
    } else {
      measured = QSizeF(display->frame.size()) / display->scale;
      stream.target = {StreamTarget::Kind::display, target.display, {}, 0};
    }
  }
  const QSize size = recordingVideoSize(measured, scale, options.maxResolution1080p);

  MovieSettings movie;
  movie.width = size.width();
  movie.height = size.height();
  movie.fps = stream.fps;
  movie.videoBitRate = recordingBitRate(size, stream.fps);
  movie.audioTracks = 0;
  // Track numbers are handed out in order: the microphone gets 1 after system sound and 0 without
  // it. A source that is off keeps -1.
  if (options.systemAudio) systemTrack_ = movie.audioTracks++;
  if (options.micID) micTrack_ = movie.audioTracks++;
  writer_ = mediaModule().movieWriter(rawPath_, movie);
  converter_ = mediaModule().videoConverter(size, 4);
  stats_.width = size.width();
  stats_.height = size.height();
  // The pointer track otherwise belongs to the queue; it can be set up from this thread because no
  // source is running yet.
  pointer_.prepare(pointerArea(target, windowPixels), size.width(), primaryScreenHeight());

  try {
    clickMonitor_ = sources_.clicks(
        [this](const Click& click) { queue_->post([this, click] { recordClick(click); }); });
    stream_ = sources_.stream();
    QPointer<Recorder> self(this);
    const bool windowTarget = target.kind == RecordingTarget::Kind::window;
    stream_->start(
        stream,
        [this](StreamFrame frame) {
          if (frame.status != FrameStatus::complete) return;
          // The count falls only once appendVideo has returned or a conversion has failed, so it
          // covers both queues. With six pictures pending, the next is dropped and counted rather
          // than holding up the stream.
          if (pendingFrames_.load() >= kQueueDepth) {
            missed_ = true;  // what it changed is in no converted frame
            countDropped();
            return;
          }
          ++pendingFrames_;
          converting_->post([this, frame = std::move(frame)]() mutable { convertFrame(frame); });
        },
        [self, windowTarget](std::exception_ptr error) {
          captureLog().error(QStringLiteral("stream stopped: %1").arg(describeError(error)));
          QMetaObject::invokeMethod(
              self.data(),
              [self, error, windowTarget] {
                if (!self || !self->onStreamError) return;
                // The target went: the capture's own errors say which.
                try {
                  // Rethrowing is how the type inside an exception_ptr is examined. Only
                  // WindowGone is translated, by the kind of target; other errors are passed on
                  // unchanged.
                  std::rethrow_exception(error);
                } catch (const ScreenError& e) {
                  if (e.kind() != ScreenError::Kind::WindowGone) return self->onStreamError(error);
                } catch (...) {
                  return self->onStreamError(error);
                }
                self->onStreamError(std::make_exception_ptr(
                    CaptureError(windowTarget ? CaptureError::Kind::windowNotFound
                                              : CaptureError::Kind::displayNotFound)));
              },
              Qt::QueuedConnection);
        });
    // A throw here also reaches the catch below, which stops the stream that is already running.
    startSources(options);
  } catch (...) {
    tearDown();
    throw;
  }
  captureLog().info(
      QStringLiteral("recording %1×%2 @%3").arg(size.width()).arg(size.height()).arg(options.fps));
  return stats_;
}

void Recorder::startSources(const RecordingOptions& options) {
  auto handler = [this](int track) {
    return [this, track](const float* samples, int frames, int64_t time) {
      // The job runs after the handler has returned, so it needs its own copy: frames times
      // kChannels floats, which appendAudio divides back into frames.
      std::vector<float> copy(samples, samples + size_t(frames) * AudioSystem::kChannels);
      queue_->post([this, track, copy = std::move(copy), time] { appendAudio(track, copy, time); });
    };
  };
  if (systemTrack_ >= 0) systemAudio_ = sources_.audio->captureSystemAudio(handler(systemTrack_));
  if (micTrack_ >= 0 && options.micID)
    microphone_ = sources_.audio->captureMicrophone(*options.micID, handler(micTrack_));
}

// Every pointer is null afterwards, so a second call, such as the destructor's after a stop, does
// nothing.
void Recorder::stopSources() {
  if (stream_) stream_->stop();
  stream_.reset();
  microphone_.reset();
  systemAudio_.reset();
  clickMonitor_.reset();
}

void Recorder::tearDown() {
  stopSources();
  // Conversions post to the other queue, so they are drained first. The job that sets finished_
  // then runs behind their pictures, and the writer is touched from this thread only after that.
  converting_->sync([] {});
  queue_->sync([this] { finished_ = true; });
  if (writer_) writer_->cancel();
  writer_.reset();
  QFile::remove(rawPath_);
}

// The clock is read when the user asks, not when the queue gets to it: pictures still waiting
// for the encoder must not stretch a pause.
void Recorder::pause() {
  const int64_t now = sources_.now();
  queue_->post([this, now] {
    // A repeated pause is ignored, so pausedAt_ keeps the moment the pause began.
    if (paused_ || finished_) return;
    paused_ = true;
    pausedAt_ = now;
  });
}

void Recorder::resume() {
  const int64_t now = sources_.now();
  queue_->post([this, now] {
    if (!paused_ || finished_) return;
    // Pauses add up: 14 s to 17 s and then 20 s to 21 s give an offset of 4 s. resumedAt_ lets
    // samples stamped before the resume be recognised when they arrive late.
    pauseOffset_ += now - pausedAt_;
    resumedAt_ = now;
    paused_ = false;
  });
}

void Recorder::waitUntilIdle() {
  // The order matters: draining the conversions may add pictures to the second queue.
  converting_->sync([] {});
  queue_->sync([] {});
}

QCoro::Task<std::optional<RecordingResult>> Recorder::stop() {
  return stopTask();
}

QCoro::Task<std::optional<RecordingResult>> Recorder::stopTask() {
  // Read first, so the time spent shutting sources and draining pictures does not lengthen the
  // movie.
  const int64_t stoppedAt = sources_.now();
  stopSources();
  // There is no writer before a start or after a failed one.
  if (!writer_) co_return std::nullopt;
  converting_->sync([] {});  // pictures taken before the stop are written
  OneShot<std::optional<RecordingResult>> done;
  queue_->post([this, done, stoppedAt] { done.resume(finish(stoppedAt)); });
  co_return co_await done;
}

void Recorder::countDropped() {
  // The counter is changed on the queue only. Drops during a pause are not counted, as those
  // pictures would not have been written anyway.
  queue_->post([this] {
    if (!finished_ && !paused_) ++stats_.droppedFrames;
  });
}

// On the conversion queue: every complete frame is converted in the order taken (the converter
// reuses the rows that did not change), then handed to the recorder's queue.
void Recorder::convertFrame(StreamFrame& frame) {
  const bool whole = missed_.exchange(false);
  VideoFrame yuv;
  try {
    yuv = converter_->convert(frame.image, whole ? QRegion() : frame.changed);
  } catch (const std::exception&) {
    missed_ = true;
    countDropped();
    // No picture reaches the recorder's queue on this path, so the pending count has to be lowered
    // here.
    --pendingFrames_;
    return;
  }
  frame.image = QImage();  // the screen's memory goes back at once
  queue_->post([this, time = frame.time, yuv = std::move(yuv)] {
    appendVideo(time, *yuv);
    --pendingFrames_;
  });
}

void Recorder::appendVideo(int64_t time, const AVFrame& yuv) {
  if (finished_ || paused_ || !writer_) return;
  if (time < resumedAt_) return;  // taken during the pause, delivered after it
  // With the first picture at 10 s and a pause from 14 s to 17 s, a picture stamped 18 s has
  // source 15 s and lands at 5 s.
  const int64_t source = time - pauseOffset_;
  if (!sessionStart_) sessionStart_ = source;
  const int64_t t = source - *sessionStart_;
  // Picture times must strictly rise. lastVideoTime_ starts at -1, so the first picture, at 0,
  // passes.
  if (t <= lastVideoTime_) {
    ++stats_.droppedFrames;
    return;
  }
  // A refused picture changes neither the last time nor the count and adds no pointer position, so
  // positions match the counted pictures one to one.
  if (!writer_->appendVideo(yuv, t)) return;
  lastVideoTime_ = t;
  ++stats_.frames;
  pointer_.recordPosition(double(t) * kSecondsPerNano, sources_.mouseLocation());
}

void Recorder::appendAudio(int track, const std::vector<float>& samples, int64_t time) {
  if (track < 0 || finished_ || paused_ || !sessionStart_ || !writer_) return;
  if (time < resumedAt_) return;
  const int64_t source = time - pauseOffset_;
  if (source < *sessionStart_) return;  // sound before the first picture
  writer_->appendAudio(track, samples.data(), int(samples.size() / AudioSystem::kChannels),
                       source - *sessionStart_);
}

void Recorder::recordClick(const Click& click) {
  if (!sessionStart_ || paused_ || finished_ || click.time < resumedAt_) return;
  // Shifted just like the pictures, so clicks and pointer positions share one time line.
  const int64_t t = click.time - pauseOffset_ - *sessionStart_;
  pointer_.recordClick(double(t) * kSecondsPerNano, click.down, click.left);
}

// Runs as the last step on the queue. With the first picture at 10 s, a pause from 14 s to 17 s
// and a stop at 20 s, the movie ends at 20 - 3 - 10 = 7 s. A stop during a pause counts from the
// start of that pause, and the end is never earlier than the last picture.
std::optional<RecordingResult> Recorder::finish(int64_t stoppedAt) {
  if (finished_) return std::nullopt;
  // Set before anything else, so jobs queued behind this one leave the writer and the stats alone.
  finished_ = true;
  if (!sessionStart_) {
    writer_->cancel();
    return std::nullopt;
  }
  // The movie lasts until the stop, also when the screen did not change at the end.
  const int64_t end =
      std::max(lastVideoTime_, (paused_ ? pausedAt_ : stoppedAt) - pauseOffset_ - *sessionStart_);
  QByteArray track = pointer_.json(QSize(stats_.width, stats_.height));
  if (!writer_->finish(end)) {
    captureLog().error(QStringLiteral("finishWriting failed: ?"));
    return std::nullopt;
  }
  return RecordingResult{rawPath_, stats_, std::move(track)};
}

}  // namespace orvixel
