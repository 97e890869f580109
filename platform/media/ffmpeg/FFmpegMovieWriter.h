#pragma once

#include "platform/media/MovieWriter.h"
#include "platform/media/ffmpeg/FFmpeg.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace orvixel {

// The MovieWriter over libavformat, libx264 and FFmpeg's AAC encoder.
class FFmpegMovieWriter final : public MovieWriter {
 public:
  // Creates the file (replacing one there) and writes its header. Throws MediaError.
  FFmpegMovieWriter(QString path, const MovieSettings& settings);
  ~FFmpegMovieWriter() override;
  FFmpegMovieWriter(const FFmpegMovieWriter&) = delete;
  FFmpegMovieWriter& operator=(const FFmpegMovieWriter&) = delete;

  const MovieSettings& settings() const override { return settings_; }
  const QString& path() const override { return path_; }

  // Encodes one frame (YUV 4:2:0 at the movie's size) shown from `t` on. Frames must come in
  // increasing time; one at or before the previous frame's time is refused. False when encoding
  // or writing failed.
  bool appendVideo(const AVFrame& frame, int64_t t) override;

  // Appends `frames` interleaved stereo float samples starting at `t` to audio track `track`.
  // Samples continue the track without a gap unless `t` lies clearly elsewhere: a gap is filled
  // with silence, an overlap dropped.
  bool appendAudio(int track, const float* samples, int frames, int64_t t) override;

  // Ends the movie at `end` (the last frame lasts until then) and writes its index. True when the
  // file is complete.
  bool finish(int64_t end) override;

  // Stops writing and removes the file.
  void cancel() override;

  int64_t videoFrames() const override { return videoFrames_; }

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
