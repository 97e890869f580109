// Finishing a stopped recording: the final pass into an MP4, its poster, the GIF when asked for,
// the pointer track and thumbnail, the history row, and the hand-off to the after-recording
// actions. Files are in place before the row that points to them; the raw movie goes only once
// the row is stored, so a failure never loses the recording.

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Thumbnail.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/recording/GifEncoding.h"
#include "Orvixel/recording/Recorder.h"
#include "Orvixel/recording/RecordingController.h"
#include "Orvixel/recording/RecordingRules.h"
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"
#include "platform/media/MediaModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orvixel {
namespace {

constexpr int kThumbnailSide = 256;
constexpr double kGifLimitSeconds = 120;

struct Paths {
  QString raw, mp4, poster, gif, cursor, mov, thumb;
};

Paths pathsFor(const Library& library, const QString& raw, const QString& id) {
  const QDir captures(library.captures());
  return {raw,
          captures.filePath(id + QStringLiteral(".mp4")),
          captures.filePath(id + QStringLiteral(".poster.jpg")),
          captures.filePath(id + QStringLiteral(".gif")),
          captures.filePath(id + QStringLiteral(".cursor.json")),
          captures.filePath(id + QStringLiteral(".mov")),
          library.thumbnailPath(id)};
}

qint64 sizeOf(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : 0;
}

CaptureRecord rowFor(const QString& id, const QString& kind, const QString& file, int width,
                     int height, int64_t durationMs, qint64 size) {
  CaptureRecord row;
  row.id = id;
  row.createdAt = QDateTime::currentDateTime();
  row.kind = kind;
  row.fileName = file;
  row.width = width;
  row.height = height;
  row.durationMs = durationMs;
  row.sizeBytes = size;
  return row;
}

// A move, or a copy when the move fails (another file system); false when both fail.
bool moveOrCopy(const QString& from, const QString& to) {
  if (QFile::rename(from, to)) return true;
  QFile::remove(to);
  if (!QFile::copy(from, to)) {
    QFile::remove(to);
    return false;
  }
  QFile::remove(from);
  return true;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace

QCoro::Task<> RecordingController::finishRecording(std::shared_ptr<Recorder> recorder, bool save,
                                                   QString id, bool gif) {
  std::optional<RecordingResult> result = co_await recorder->stop();
  recorder.reset();
  if (!result) {
    capture_.prompts().toast(QStringLiteral("Nothing was recorded"), std::nullopt, 2.5);
  } else if (!save) {
    QFile::remove(result->rawPath);
    capture_.prompts().toast(QStringLiteral("Recording discarded"), std::nullopt, 2.5);
  } else {
    captureLog().info(QStringLiteral("recording stopped: %1 frames, %2 dropped")
                          .arg(result->stats.frames)
                          .arg(result->stats.droppedFrames));
    co_await finishSaved(*result, id, gif);
  }
  reset();
}

QCoro::Task<> RecordingController::finishSaved(const RecordingResult& result, const QString& id,
                                               bool gif) {
  const Paths p = pathsFor(capture_.library(), result.rawPath, id);
  FinalMovie movie;
  QImage poster;
  try {
    // Each piece of work is a named local handed over by move: a temporary argument of an
    // awaited call is not safe with this compiler's coroutines.
    auto exporting = [raw = p.raw, mp4 = p.mp4] { return mediaModule().exportMP4(raw, mp4); };
    movie = co_await runInBackground(std::move(exporting));
    auto posterWork = [mp4 = p.mp4, file = p.poster] { return posterFrame(mp4, file); };
    poster = co_await runInBackground(std::move(posterWork));
    if (gif) {
      // Stored values may be anything; the encoder gets a sane rate and width.
      const int fps = std::clamp(defaults().intValue(key::gifFPS), 1, 50);
      const int width = std::min(std::clamp(defaults().intValue(key::gifWidth), 16, 4096),
                                 std::max(movie.width, 16));
      const bool optimize = defaults().boolValue(key::gifOptimize);
      auto encoding = [mp4 = p.mp4, out = p.gif, fps, width, optimize] {
        encodeGIF(mp4, out, fps, width, kGifLimitSeconds, optimize);
      };
      co_await runInBackground(std::move(encoding));
    }
  } catch (...) {
    fallback(result, id, describeError(std::current_exception()));
    co_return;
  }

  const int64_t duration = recording::durationMs(movie.duration);
  if (!gif && result.pointerTrack) writeBytes(p.cursor, *result.pointerTrack);
  tryWriteThumbnail(p.poster, p.thumb, kThumbnailSide);
  const CaptureRecord row = gif ? rowFor(id, QStringLiteral("gif"), id + QStringLiteral(".gif"),
                                         movie.width, movie.height, duration, sizeOf(p.gif))
                                : rowFor(id, QStringLiteral("video"), id + QStringLiteral(".mp4"),
                                         movie.width, movie.height, duration, sizeOf(p.mp4));
  if (!insertRow(row)) co_return;
  QFile::remove(p.raw);
  if (gif) QFile::remove(p.mp4);
  capture_.delivery().deliverRecording(row, poster);
}

void RecordingController::fallback(const RecordingResult& result, const QString& id,
                                   const QString& error) {
  captureLog().error(QStringLiteral("finalize failed: %1").arg(error));
  const Paths p = pathsFor(capture_.library(), result.rawPath, id);
  // What the failed pass wrote is of no use and would sit beside the fallback unseen.
  for (const QString& leftover : {p.mp4, p.poster, p.gif}) QFile::remove(leftover);
  if (!moveOrCopy(p.raw, p.mov)) {
    capture_.prompts().alert(
        QStringLiteral("Recording saved without the final pass"),
        QStringLiteral("The recording is at %1. ").arg(QDir::toNativeSeparators(p.raw)) + error);
    return;
  }
  capture_.prompts().alert(QStringLiteral("Recording saved without the final pass"),
                           QStringLiteral("It's in History as a .mov file. ") + error);
  const CaptureRecord row =
      rowFor(id, QStringLiteral("video"), id + QStringLiteral(".mov"), 0, 0, 0, sizeOf(p.mov));
  if (insertRow(row)) capture_.delivery().deliverRecording(row, std::nullopt);
}

bool RecordingController::insertRow(const CaptureRecord& record) {
  try {
    capture_.library().store().insertRecord(record);
    return true;
  } catch (...) {
    capture_.prompts().alert(QStringLiteral("Couldn't save the recording"),
                             describeError(std::current_exception()));
    return false;
  }
}

void RecordingController::reset() {
  setState(State::idle);
  setElapsed(0);
  elapsedBeforeSegment_ = 0;
  segmentStart_.reset();
}

}  // namespace orvixel
