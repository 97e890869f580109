#pragma once

#include <QtGlobal>

namespace orvixel::xcb {

// Sets the top byte of every pixel in `height` rows of `width` 32-bit pixels, `stride` bytes
// apart, to 0xff; padding between rows is left alone. Large images are done in bands of rows on a
// few worker threads: the pass is memory-bound, and one core does not reach the bandwidth a
// full-screen grab needs (`forEachRowBand`). Returns when every row is done; safe to call from any
// thread.
void fillOpaque(uchar* bits, int width, int height, qsizetype stride);

}  // namespace orvixel::xcb
