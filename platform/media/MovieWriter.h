#pragma once

#include <QString>

#include <cstdint>

struct AVFrame;

namespace orvixel {

// What the raw movie holds: one H.264 video track and `audioTracks` AAC tracks after it.
struct MovieSettings {
  int width = 0;   // even
  int height = 0;  // even
  int fps = 30;
  int64_t videoBitRate = 0;        // bits per second, average
  double maxKeyFrameInterval = 2;  // seconds
  int audioTracks = 0;             // each 48 kHz stereo
  int64_t audioBitRate = 128000;
  double fragmentSeconds = 10;  // 0: one plain movie written at the end
  const char* preset = "ultrafast";
};

// Writes a QuickTime movie as it is recorded (made by mediaModule()). Times are nanoseconds on
// the movie's own time line (0 = its start). The file is fragmented: what has been written up to
// the last fragment stays readable when the process ends without finish().
//
// Not thread-safe: one thread at a time (the recorder's queue).
class MovieWriter {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  virtual ~MovieWriter() = default;

  virtual const MovieSettings& settings() const = 0;
  virtual const QString& path() const = 0;

  // Encodes one frame (YUV 4:2:0 at the movie's size, from the VideoConverter) shown from `t`
  // on. Frames must come in increasing time; one at or before the previous frame's time is
  // refused. False when encoding or writing failed.
  virtual bool appendVideo(const AVFrame& frame, int64_t t) = 0;

  // Appends `frames` interleaved stereo float samples starting at `t` to audio track `track`.
  // Samples continue the track without a gap unless `t` lies clearly elsewhere: a gap is filled
  // with silence, an overlap dropped.
  virtual bool appendAudio(int track, const float* samples, int frames, int64_t t) = 0;

  // Ends the movie at `end` (the last frame lasts until then) and writes its index. True when the
  // file is complete.
  virtual bool finish(int64_t end) = 0;

  // Stops writing and removes the file.
  virtual void cancel() = 0;

  virtual int64_t videoFrames() const = 0;
};

}  // namespace orvixel
