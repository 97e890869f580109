#pragma once

#include <QtGlobal>

#include <functional>

namespace orvixel {

// Runs `rows(first, last)` over the rows [0, `height`) of an image of `bytes` bytes, in bands
// on a few worker threads once the image is large enough for one core not to reach the memory
// bandwidth a screen-sized pass needs. The caller works on bands too, and returns when every row
// is done; each row is handed out exactly once. Safe to call from any thread.
void forEachRowBand(int height, qsizetype bytes, const std::function<void(int, int)>& rows);

}  // namespace orvixel
