#pragma once

#include "platform/media/MovieReader.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/VideoConverter.h"

#include <QSize>
#include <QString>

#include <memory>

namespace orvixel {

// A movie rewritten for delivery by MediaModule::exportMP4.
struct FinalMovie {
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds, of the written file
};

// The media module's entry: the movie facilities over FFmpeg, which only the module links.
// Every call may throw MediaError.
class MediaModule {
 public:
  // Creates the file (replacing one there) and writes its header.
  virtual std::unique_ptr<MovieWriter> movieWriter(const QString& path,
                                                   const MovieSettings& settings) = 0;
  // Conversion split over `threads` threads.
  virtual std::unique_ptr<VideoConverter> videoConverter(QSize output, int threads) = 0;
  // fileReadUnknown, or fileReadCorruptFile when there is no video track.
  virtual std::unique_ptr<MovieReader> movieReader(const QString& path) = 0;
  // Rewrites a raw recording into an MPEG-4 file laid out for progressive playback (its index
  // before its media data): the video packets are copied unchanged, every audio track is decoded
  // and mixed into one stereo AAC track. Blocking. fileReadCorruptFile when the movie has no
  // video track (before any output is made), fileReadUnknown when reading fails,
  // fileWriteUnknown when writing fails (a write error ends the pass at once). A partial output
  // is left for the caller to remove.
  virtual FinalMovie exportMP4(const QString& raw, const QString& output) = 0;

 protected:
  ~MediaModule() = default;
};

inline constexpr char kMediaModuleEntry[] = "orvixelMediaModule";
inline constexpr char kMediaModuleFile[] = "orvixel-media.so";
using MediaModuleEntry = MediaModule* (*)();

// The media module, opened on first use (any thread). Throws MediaError when it cannot be
// loaded.
MediaModule& mediaModule();
// Starts opening the media module on a pool thread, for a caller that will soon need it; returns
// at once and never throws (a failure comes from the next mediaModule()).
void preloadMediaModule();

}  // namespace orvixel
