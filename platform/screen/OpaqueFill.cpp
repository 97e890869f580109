/*
 * Makes pixels opaque in place by OR-ing the alpha bits into each one, which leaves the colour
 * bits as they were. fillOpaque() hands out bands of rows, and fillRow() does one row, in SIMD
 * blocks where SSE2 is there and pixel by pixel for the rest.
 */
#include "platform/screen/OpaqueFill.h"

#include "platform/screen/RowBands.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvixel::xcb {
namespace {

constexpr quint32 kAlpha = 0xff000000u;

void fillRow(uchar* row, int width) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(kAlpha));
  // Each pass takes 16 pixels (64 bytes): a width of 21 leaves five for the loop below.
  for (; x + 16 <= width; x += 16) {
    auto* p = reinterpret_cast<__m128i*>(row + qsizetype(x) * 4);
    _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), alpha));
    _mm_storeu_si128(p + 1, _mm_or_si128(_mm_loadu_si128(p + 1), alpha));
    _mm_storeu_si128(p + 2, _mm_or_si128(_mm_loadu_si128(p + 2), alpha));
    _mm_storeu_si128(p + 3, _mm_or_si128(_mm_loadu_si128(p + 3), alpha));
  }
#endif
  // Rows need not be 4-byte aligned, so pixels go through memcpy rather than a cast.
  for (; x < width; ++x) {
    quint32 pixel;
    std::memcpy(&pixel, row + qsizetype(x) * 4, 4);
    pixel |= kAlpha;
    std::memcpy(row + qsizetype(x) * 4, &pixel, 4);
  }
}

}  // namespace

void fillOpaque(uchar* bits, int width, int height, qsizetype stride) {
  if (!bits || width <= 0 || height <= 0) return;
  // Widened before multiplying, so the byte count cannot overflow int.
  forEachRowBand(height, qsizetype(width) * 4 * height, [=](int first, int last) {
    for (int y = first; y < last; ++y) fillRow(bits + qsizetype(y) * stride, width);
  });
}

}  // namespace orvixel::xcb
