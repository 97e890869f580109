#pragma once

#include "platform/media/FFmpeg.h"

#include <QString>

#include <cstdint>
#include <vector>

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

// Writes a QuickTime movie as it is recorded. Times are nanoseconds on the movie's own time line
// (0 = its start). The file is fragmented: what has been written up to the last fragment stays
// readable when the process ends without finish().
//
// Not thread-safe: one thread at a time (the recorder's queue).
class MovieWriter {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  // Creates the file (replacing one there) and writes its header. Throws MediaError.
  MovieWriter(QString path, const MovieSettings& settings);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  const MovieSettings& settings() const { return settings_; }
  const QString& path() const { return path_; }

  // Encodes one frame (YUV 4:2:0 at the movie's size) shown from `t` on. Frames must come in
  // increasing time; one at or before the previous frame's time is refused. False when encoding
  // or writing failed.
  bool appendVideo(const AVFrame& frame, int64_t t);

  // Appends `frames` interleaved stereo float samples starting at `t` to audio track `track`.
  // Samples continue the track without a gap unless `t` lies clearly elsewhere: a gap is filled
  // with silence, an overlap dropped.
  bool appendAudio(int track, const float* samples, int frames, int64_t t);

  // Ends the movie at `end` (the last frame lasts until then) and writes its index. True when the
  // file is complete.
  bool finish(int64_t end);

  // Stops writing and removes the file.
  void cancel();

  int64_t videoFrames() const { return videoFrames_; }

 private:
  struct AudioTrack;
  void openVideo();
  void openAudio();
  bool encodeVideo(AVFrame* frame);
  bool encodeAudio(AudioTrack& track, AVFrame* frame);
  bool drainAudio(AudioTrack& track, bool flush);
  bool writePacket(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
  void close();

  QString path_;
  MovieSettings settings_;
  ff::Output output_;
  ff::Codec video_;
  AVStream* videoStream_ = nullptr;
  std::vector<std::unique_ptr<AudioTrack>> audio_;
  ff::Frame lastFrame_;
  int64_t lastVideoPts_ = -1;
  int64_t lastKeyPts_ = INT64_MIN;
  int64_t fragmentStart_ = 0;  // in the video's time base
  int64_t videoFrames_ = 0;
  bool failed_ = false;
  bool open_ = false;
};

}  // namespace orvixel
