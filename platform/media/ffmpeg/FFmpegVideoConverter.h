#pragma once

#include "platform/media/ffmpeg/FFmpeg.h"

#include <QImage>
#include <QRegion>
#include <QSize>

#include <map>
#include <utility>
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
  // (image pixels; empty: anywhere): pixels outside it are taken from the last frame, so small
  // changes cost the conversion of their own blocks, however far apart they lie.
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
  // A part of the picture converted on its own: rows [top, top + rows), columns [left, left +
  // width), on a grid of kBand rows and kColumns columns.
  struct Block {
    int top, rows, left, width;
  };
  // The blocks that cover `changed`, band by band, those that touch within a band merged.
  std::vector<Block> blocksOf(const QRegion& changed) const;
  void convertBlock(const QImage& image, AVFrame& out, const Block& block);

  // Even rows and columns keep 4:2:0 chroma whole; the column grid keeps swscale's dither
  // pattern and its aligned loads the same as in a whole conversion.
  static constexpr int kBand = 32;
  static constexpr int kColumns = 64;
  // Unscaled converters by block width and height, made once each.
  std::map<std::pair<int, int>, ff::Sws> blockConverters_;
  ff::Frame last_;  // the last frame handed out
  std::vector<ff::Frame> pool_;
};

}  // namespace orvixel
