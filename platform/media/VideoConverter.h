#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>

#include <memory>

struct AVFrame;

namespace orvixel {

// A converted picture for the MovieWriter; it frees itself, whoever holds it last.
using VideoFrame = std::shared_ptr<AVFrame>;

// Converts 32-bit screen pictures (BGRA in memory, as X and QImage's RGB32 keep them) into the
// encoder's YUV 4:2:0 frames of a fixed size, scaling when the sizes differ (made by
// mediaModule()). Each call makes a new frame. Not thread-safe.
class VideoConverter {
 public:
  virtual ~VideoConverter() = default;

  // As the whole picture when `changed` is empty; else the picture differs from the one
  // converted last only inside `changed` (image pixels), and only the blocks around it are
  // converted.
  // Throws MediaError when the picture cannot be converted.
  virtual VideoFrame convert(const QImage& image, const QRegion& changed) = 0;

  virtual QSize outputSize() const = 0;
};

}  // namespace orvixel
