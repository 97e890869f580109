#pragma once

#include "platform/media/ffmpeg/FFmpeg.h"

#include <QImage>
#include <QRegion>
#include <QSize>

#include <vector>

namespace orvixel {

// Converts 32-bit screen pictures (BGRA in memory, as X and QImage's RGB32 keep them) into the
// encoder's YUV 4:2:0 frames of a fixed size, scaling when the sizes differ. Conversion is split
// over `threads` threads. Each call makes a new reference-counted frame. Not thread-safe.
class FFmpegVideoConverter {
 public:
  FFmpegVideoConverter(QSize output, int threads = 4);

  // Throws MediaError when the picture cannot be converted.
  ff::Frame convert(const QImage& image);

  // As convert(), for a picture that differs from the one converted last only inside `changed`
  // (image pixels; empty: anywhere): rows outside it are taken from the last frame, so small
  // changes cost the conversion of their own rows, however far apart they lie.
  ff::Frame convert(const QImage& image, const QRegion& changed);

  QSize outputSize() const { return output_; }

 private:
  void prepare(QSize input);
  // A frame of the output size whose memory nobody else holds any more, reused where it can be:
  // fresh pictures of this size cost a page fault every few kilobytes.
  ff::Frame takeFrame();
  static constexpr size_t kPoolSize = 12;

  QSize output_;
  QSize input_;
  int threads_;
  ff::Sws sws_;
  // The rows to convert for `changed`: [top, end) pairs on the band grid, in order, apart.
  std::vector<std::pair<int, int>> bandsOf(const QRegion& changed) const;
  void convertRows(const QImage& image, AVFrame& out, int top, int rows);

  ff::Sws band_;  // kBand rows, unscaled
  ff::Sws tail_;  // the last rows of the picture when fewer than kBand remain
  static constexpr int kBand = 32;
  ff::Frame last_;  // the last frame handed out
  std::vector<ff::Frame> pool_;
};

}  // namespace orvixel
