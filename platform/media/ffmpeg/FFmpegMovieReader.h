#pragma once

#include "platform/media/MovieReader.h"
#include "platform/media/ffmpeg/FFmpeg.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace orvixel {

// The MovieReader over libavformat, libavcodec and libswscale.
class FFmpegMovieReader final : public MovieReader {
 public:
  // Throws MediaError (fileReadUnknown, fileReadCorruptFile when there is no video track).
  explicit FFmpegMovieReader(const QString& path);

  // The container's duration in seconds (the longest track).
  double duration() const override { return duration_; }
  QSize videoSize() const override;

  // Jumps to the key frame at or before `seconds`, so the next frameAt() need not decode from
  // the start.
  void seek(double seconds) override;

  // The picture at `seconds`, fitted into `box` (aspect kept, never enlarged), in RGB32; nothing
  // when the movie has no picture there or it cannot be decoded.
  std::optional<QImage> frameAt(double seconds, QSize box) override;

 private:
  bool decodeNext();
  QImage toImage(const AVFrame& frame, QSize size);

  ff::Input input_;
  ff::Codec decoder_;
  AVStream* stream_ = nullptr;
  ff::Frame current_;  // the latest decoded frame at or before the last asked time
  ff::Frame next_;     // decoded ahead, starting after the last asked time
  ff::Packet packet_;
  ff::Sws sws_;
  double duration_ = 0;
  bool ended_ = false;
  bool drained_ = false;
};

}  // namespace orvixel
