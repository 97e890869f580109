/*
 * Copies a rectangle from one 32-bit image to another and darkens it on the way, as if black with
 * the given alpha lay over it. drawDimmed turns alpha into a share to keep and a black pixel to
 * add, then has dimRow handle the rows in bands. The rectangle must lie inside both images, and
 * both need a format that dimmable accepts, as nothing is clipped or checked here.
 */
#include "Orvixel/overlay/DimmedCopy.h"

#include "platform/screen/RowBands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvixel::overlay {
namespace {

// x * a / 255 per 8-bit channel, rounded as QPainter's blends round it.
quint32 byteMul(quint32 x, quint32 a) {
  // Handles two channels per multiplication, each with eight free bits above it for the product.
  // For 200 and a factor of 128: 25600 + 100 + 128 = 25828, and shifting by 8 gives 100.
  quint32 t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

void dimRow(uchar* out, const uchar* in, int width, quint32 keep, quint32 black) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(short(keep));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i add = _mm_set1_epi32(int(black));
  auto mul = [&](__m128i v) {
    // Same rounding as byteMul, so the pixels left for the scalar loop match their neighbours. The
    // largest sum, 65025 + 254 + 128 = 65407, still fits 16 bits.
    v = _mm_mullo_epi16(v, factor);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);
  };
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + qsizetype(x) * 4));
    const __m128i lo = mul(_mm_unpacklo_epi8(v, zero));
    const __m128i hi = mul(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + qsizetype(x) * 4),
                     _mm_add_epi8(_mm_packus_epi16(lo, hi), add));
  }
#endif
  for (; x < width; ++x) {
    quint32 pixel;
    std::memcpy(&pixel, in + qsizetype(x) * 4, 4);
    // Adding black touches only the top byte and cannot overflow: with alpha 102, keep is 153, so
    // an opaque pixel's alpha becomes 153 + 102 = 255 while a red of 200 drops to 120.
    pixel = byteMul(pixel, keep) + black;
    std::memcpy(out + qsizetype(x) * 4, &pixel, 4);
  }
}

}  // namespace

bool dimmable(const QImage& image) {
  return image.format() == QImage::Format_RGB32 ||
         image.format() == QImage::Format_ARGB32_Premultiplied;
}

void drawDimmed(QImage& target, QPoint to, const QImage& source, const QRect& sourceRect,
                int alpha) {
  if (sourceRect.isEmpty()) return;
  const quint32 a = quint32(std::clamp(alpha, 0, 255));
  const quint32 keep = 255 - a, black = a << 24;
  // Written through the pixels the painter draws on: a detaching call would copy them away.
  auto* out = const_cast<uchar*>(target.constBits()) + qsizetype(to.y()) * target.bytesPerLine() +
              qsizetype(to.x()) * 4;
  const uchar* in = source.constBits() + qsizetype(sourceRect.y()) * source.bytesPerLine() +
                    qsizetype(sourceRect.x()) * 4;
  const qsizetype outStride = target.bytesPerLine(), inStride = source.bytesPerLine();
  const int width = sourceRect.width();
  forEachRowBand(sourceRect.height(), qsizetype(width) * 4 * sourceRect.height(),
                 [=](int first, int last) {
                   for (int y = first; y < last; ++y)
                     dimRow(out + y * outStride, in + y * inStride, width, keep, black);
                 });
}

}  // namespace orvixel::overlay
