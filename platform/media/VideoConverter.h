#pragma once

#include "platform/media/FFmpeg.h"

#include <QImage>
#include <QSize>

namespace orvixel {

// Converts 32-bit screen pictures (BGRA in memory, as X and QImage's RGB32 keep them) into the
// encoder's YUV 4:2:0 frames of a fixed size, scaling when the sizes differ. Conversion is split
// over `threads` threads. Each call makes a new reference-counted frame. Not thread-safe.
class VideoConverter {
 public:
  VideoConverter(QSize output, int threads = 4);

  // Throws MediaError when the picture cannot be converted.
  ff::Frame convert(const QImage& image);

  QSize outputSize() const { return output_; }

 private:
  void prepare(QSize input);

  QSize output_;
  QSize input_;
  int threads_;
  ff::Sws sws_;
};

}  // namespace orvixel
