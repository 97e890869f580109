#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"

#include <memory>

namespace orvixel {

// The GIF encoder behind "Export GIF": encodes on a worker thread and reports its failure on
// the caller's thread.
class MovieGifEncoder : public GifEncoder {
 public:
  QCoro::Task<> encodeGIF(QString source, QString destination, int fps, int width,
                          double maxSeconds, bool optimize) override;
};

std::unique_ptr<GifEncoder> makeMovieGifEncoder();

}  // namespace orvixel
