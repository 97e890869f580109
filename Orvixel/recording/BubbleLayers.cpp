#include "Orvixel/recording/BubbleLayers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvixel {
namespace {

constexpr int kShadowBlur = 9;  // pixels the shadow's edge fades over
constexpr int kShadowDrop = 3;  // the shadow lies a little below the bubble
constexpr double kShadowAlpha = 0.45;
constexpr QRgb kBorder = 0xd9d9d9d9;  // white at 85 %, premultiplied

// One pass of a box blur of `radius` over the rows (or the columns) of an alpha image.
void boxBlur(QImage& alpha, int radius, bool rows) {
  const int lines = rows ? alpha.height() : alpha.width();
  const int length = rows ? alpha.width() : alpha.height();
  const qsizetype bpl = alpha.bytesPerLine();
  uchar* bits = alpha.bits();
  std::vector<uchar> line(static_cast<size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> uchar& { return rows ? bits[l * bpl + i] : bits[i * bpl + l]; };
    for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < length ? line[size_t(i)] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = uchar(sum / window);
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < length) sum += line[size_t(in)];
    }
  }
}

// The soft shadow under `outline` in an alpha image of `pixels`: three box blurs come close
// to a Gaussian.
QImage softShadow(QSize pixels, const QPainterPath& outline) {
  QImage alpha(pixels, QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline.translated(0, kShadowDrop), QColor(0, 0, 0, int(kShadowAlpha * 255)));
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(alpha, kShadowBlur / 3, true);
    boxBlur(alpha, kShadowBlur / 3, false);
  }
  return alpha;
}

// The coverage of `path` in an alpha image of `pixels`.
QImage coverage(QSize pixels, const QPainterPath& path, bool stroke) {
  QImage alpha(pixels, QImage::Format_Alpha8);
  alpha.fill(0);
  QPainter p(&alpha);
  p.setRenderHint(QPainter::Antialiasing);
  if (stroke) {
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(path);
  } else {
    p.fillPath(path, Qt::black);
  }
  return alpha;
}

// A picture of half the width and height, each pixel the mean of four: a cheap, sharp first
// step for pictures far larger than the bubble.
QImage halved(const QImage& source) {
  QImage half(source.width() / 2, source.height() / 2, QImage::Format_RGB32);
  for (int y = 0; y < half.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(source.constScanLine(2 * y));
    const auto* b = reinterpret_cast<const quint32*>(source.constScanLine(2 * y + 1));
    auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
    for (int x = 0; x < half.width(); ++x) {
      const quint32 p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
      quint32 even = 0, odd = 0;  // channels 0 and 2, 1 and 3, with room to add four
      for (const quint32 q : p) even += q & 0x00ff00ffu, odd += (q >> 8) & 0x00ff00ffu;
      out[x] = (((even + 0x00020002u) >> 2) & 0x00ff00ffu) |
               ((((odd + 0x00020002u) >> 2) & 0x00ff00ffu) << 8);
    }
  }
  return half;
}

// Both pairs of channels of `p` weighted by `w` (0…256).
inline quint32 weighted(quint32 p, quint32 w) {
  return ((((p & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu) |
         (((((p >> 8) & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu) << 8;
}

// p × s / 255 per channel, for s in 0…255.
inline quint32 scaled(quint32 p, quint32 s) {
  auto lanes = [s](quint32 v) {
    v = v * s + 0x00800080u;
    return ((v + ((v >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  };
  return lanes(p & 0x00ff00ffu) | lanes((p >> 8) & 0x00ff00ffu) << 8;
}

// a + b per channel, at most 255 (rounding may take a sum of shares just past it).
inline quint32 added(quint32 a, quint32 b) {
  auto lanes = [](quint32 x, quint32 y) {
    quint32 t = x + y;  // each lane at most 510: 9 bits
    t |= 0x01000100u - ((t >> 8) & 0x00010001u);
    return t & 0x00ff00ffu;
  };
  return lanes(a & 0x00ff00ffu, b & 0x00ff00ffu) |
         lanes((a >> 8) & 0x00ff00ffu, (b >> 8) & 0x00ff00ffu) << 8;
}

// `out` as an image of `size` and `format` of its own, its memory kept when it already is one: a
// new picture each time would have the allocator hand back and fault in fresh pages per frame.
void reuse(QImage& out, QSize size, QImage::Format format) {
  if (out.size() != size || out.format() != format) out = QImage(size, format);
}

// Bilinear weights in fixed point, 8 bits of fraction: a pixel between p and q at weight w (0…256)
// of q is weighted(p, 256 − w) + weighted(q, w), channel by channel. The vector forms below give
// the same bytes as the plain ones, four channels (or two pixels) at a time in 16-bit lanes.
#ifdef __SSE2__
// `a` and `b` blended by `wb` of b, for the four pixels at each.
inline __m128i blendFour(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i zero = _mm_setzero_si128();
  auto half = [&](__m128i x, __m128i y) {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(x, wa), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(y, wb), 8));
  };
  return _mm_packus_epi16(half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                          half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
}
#endif

// Rows `a` and `b` blended by `wb` (0…256) of b over the pixels from `first` to `last`.
void blendRows(const quint32* a, const quint32* b, quint32 wb, int first, int last, quint32* into) {
  int x = first;
#ifdef __SSE2__
  const __m128i wa4 = _mm_set1_epi16(short(256 - wb)), wb4 = _mm_set1_epi16(short(wb));
  for (; x + 3 <= last; x += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into + x), blendFour(pa, pb, wa4, wb4));
  }
#endif
  for (; x <= last; ++x) into[x] = weighted(a[x], 256 - wb) + weighted(b[x], wb);
}

// Where each output column of a row samples its row of blended source pixels: the first of the
// two neighbours, and the weights of both.
struct ColumnSample {
  int x0;
#ifdef __SSE2__
  __m128i weights;  // 256 − w for the first pixel's four channels, w for the next one's
#else
  quint32 w;
#endif
};

// An opaque pixel between `row[x0]` and `row[x0 + 1]`; `row` has one pixel more than the picture
// (weighted by 0 at the last column).
inline quint32 sampleAt(const quint32* row, const ColumnSample& at) {
#ifdef __SSE2__
  const __m128i pair = _mm_unpacklo_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at.x0)), _mm_setzero_si128());
  const __m128i both = _mm_srli_epi16(_mm_mullo_epi16(pair, at.weights), 8);
  const __m128i sum = _mm_add_epi16(both, _mm_srli_si128(both, 8));
  return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xff000000u;
#else
  return (weighted(row[at.x0], 256 - at.w) + weighted(row[at.x0 + 1], at.w)) | 0xff000000u;
#endif
}

// `source` scaled to `pixels` by bilinear interpolation, mirrored left to right, into `out`; laid
// into the bubble's layers at once when there are any.
void mirroredBilinear(const QImage& source, QSize pixels, const BubbleLayers* layers, QImage& out) {
  const int sw = source.width(), sh = source.height();
  // The centre of output pixel i samples source position (i + 0.5) × s / d − 0.5, clamped to the
  // picture.
  auto samples = [](int d, int s) {
    std::vector<std::pair<int, quint32>> at(
        static_cast<size_t>(d));  // first pixel, weight of the next
    for (int i = 0; i < d; ++i) {
      const int pos = std::clamp(int(((2 * i + 1) * s * 128LL) / d - 128), 0, (s - 1) * 256);
      at[size_t(i)] = {pos >> 8, quint32(pos & 255)};
    }
    return at;
  };
  const auto xs = samples(pixels.width(), sw), ys = samples(pixels.height(), sh);
  reuse(out, pixels, layers ? layers->format : QImage::Format_ARGB32_Premultiplied);
  const int w = pixels.width();
  // Mirrored: output pixel x samples column xs[w − 1 − x].
  std::vector<ColumnSample> columns(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const auto [x0, wx] = xs[size_t(w - 1 - x)];
#ifdef __SSE2__
    const short keep = short(256 - wx), next = short(wx);
    columns[size_t(x)] = {x0, _mm_setr_epi16(keep, keep, keep, keep, next, next, next, next)};
#else
    columns[size_t(x)] = {x0, wx};
#endif
  }
  // The two source rows blended once per row, over the columns the row shows; each output pixel
  // then blends two neighbours of it.
  std::vector<quint32> blended(static_cast<size_t>(sw) + 1);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto [y0, wy] = ys[size_t(y)];
    const auto* a = reinterpret_cast<const quint32*>(source.constScanLine(y0));
    const auto* b =
        reinterpret_cast<const quint32*>(source.constScanLine(std::min(y0 + 1, sh - 1)));
    const BubbleLayers::Span whole{0, w, 0, w};
    const BubbleLayers::Span& span = layers ? layers->spans[size_t(y)] : whole;
    if (span.shownFrom < span.shownTo) {
      const int first = columns[size_t(span.shownTo - 1)].x0;
      const int last = std::min(columns[size_t(span.shownFrom)].x0 + 1, sw - 1);
      blendRows(a, b, wy, first, last, blended.data());
    }
    auto sample = [&](int x) { return sampleAt(blended.data(), columns[size_t(x)]); };
    auto* row = reinterpret_cast<quint32*>(out.scanLine(y));
    if (!layers) {
      for (int x = 0; x < w; ++x) row[x] = sample(x);
      continue;
    }
    // Around the outline only the ground shows, and inside the border only the picture: the
    // blend is needed on the outline's edge and the border alone.
    const auto* base = reinterpret_cast<const quint32*>(layers->base.constScanLine(y));
    const uchar* share = layers->share.constScanLine(y);
    std::copy(base, base + span.shownFrom, row);
    for (int x = span.shownFrom; x < span.solidFrom; ++x)
      row[x] = added(base[x], scaled(sample(x), share[x]));
    for (int x = span.solidFrom; x < span.solidTo; ++x) row[x] = sample(x);
    for (int x = span.solidTo; x < span.shownTo; ++x)
      row[x] = added(base[x], scaled(sample(x), share[x]));
    std::copy(base + span.shownTo, base + w, row + span.shownTo);
  }
}

void fitInto(const QImage& picture, QSize pixels, const BubbleLayers* layers, QImage& out);

}  // namespace

BubbleLayers::BubbleLayers(QSize viewPixels, QRect bubblePixels, double radius, bool isRound,
                           bool shadow, QImage::Format imageFormat)
    : view(viewPixels), bubble(bubblePixels), round(isRound), format(imageFormat) {
  const QRectF local(QPointF(0, 0), QSizeF(bubble.size()));
  QPainterPath outline;
  outline.addRoundedRect(local, radius, radius);
  ground = QImage(view, QImage::Format_ARGB32_Premultiplied);
  ground.fill(Qt::transparent);
  {
    QPainter g(&ground);
    if (shadow) g.drawImage(QPoint(0, 0), softShadow(view, outline.translated(bubble.topLeft())));
    g.setRenderHint(QPainter::Antialiasing);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillPath(outline.translated(bubble.topLeft()), Qt::black);
  }
  QPainterPath border;
  const double inner = std::max(0.0, radius - 1);
  border.addRoundedRect(local.adjusted(1, 1, -1, -1), inner, inner);
  const QImage inside = coverage(bubble.size(), outline, false);
  const QImage ring = coverage(bubble.size(), border, true);
  // A picture pixel p shows as base + p × share: the border over the picture, the picture
  // over the ground by the outline's coverage.
  base = QImage(bubble.size(), QImage::Format_ARGB32_Premultiplied);
  share = QImage(bubble.size(), QImage::Format_Alpha8);
  for (int y = 0; y < bubble.height(); ++y) {
    const auto* under =
        reinterpret_cast<const quint32*>(ground.constScanLine(bubble.top() + y)) + bubble.left();
    const uchar* m = inside.constScanLine(y);
    const uchar* r = ring.constScanLine(y);
    auto* b = reinterpret_cast<quint32*>(base.scanLine(y));
    uchar* s = share.scanLine(y);
    for (int x = 0; x < bubble.width(); ++x) {
      const quint32 border = scaled(kBorder, r[x]);
      const quint32 keep = 255 - qAlpha(border);  // what the border lets through
      b[x] = added(border, scaled(scaled(under[x], 255 - m[x]), keep));
      s[x] = uchar((m[x] * keep + 127) / 255);
    }
  }
  spans.resize(size_t(bubble.height()));
  for (int y = 0; y < bubble.height(); ++y) {
    const auto* b = reinterpret_cast<const quint32*>(base.constScanLine(y));
    const uchar* s = share.constScanLine(y);
    Span& span = spans[size_t(y)];
    const int w = bubble.width();
    while (span.shownFrom < w && s[span.shownFrom] == 0) ++span.shownFrom;
    span.shownTo = w;
    while (span.shownTo > span.shownFrom && s[span.shownTo - 1] == 0) --span.shownTo;
    auto solid = [&](int x) { return s[x] == 255 && b[x] == 0; };
    span.solidFrom = span.shownFrom;
    while (span.solidFrom < span.shownTo && !solid(span.solidFrom)) ++span.solidFrom;
    span.solidTo = span.solidFrom;
    while (span.solidTo < span.shownTo && solid(span.solidTo)) ++span.solidTo;
  }
  ground.reinterpretAsFormat(format);
}

void BubbleLayers::compose(const QImage& picture, QImage& into) const {
  if (!picture.isNull()) return fitInto(picture, bubble.size(), this, into);
  reuse(into, bubble.size(), format);
  for (int y = 0; y < bubble.height(); ++y) {
    const auto* b = reinterpret_cast<const quint32*>(base.constScanLine(y));
    const uchar* s = share.constScanLine(y);
    auto* o = reinterpret_cast<quint32*>(into.scanLine(y));
    for (int x = 0; x < bubble.width(); ++x) o[x] = added(b[x], scaled(0xff000000u, s[x]));
  }
}

namespace {

void fitInto(const QImage& picture, QSize pixels, const BubbleLayers* layers, QImage& out) {
  if (picture.isNull() || pixels.isEmpty()) {
    out = QImage();
    return;
  }
  const QImage source = picture.format() == QImage::Format_RGB32 ||
                                picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  const QSize shown = QSizeF(pixels).scaled(QSizeF(source.size()), Qt::KeepAspectRatio).toSize();
  const QRect crop(
      QPoint((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
      shown.boundedTo(source.size()));
  // The crop read in place: no copy of the camera's picture.
  QImage part(source.constScanLine(crop.top()) + crop.left() * 4, crop.width(), crop.height(),
              source.bytesPerLine(), source.format());
  while (part.width() >= 2 * pixels.width() && part.height() >= 2 * pixels.height())
    part = halved(part);
  mirroredBilinear(part, pixels, layers, out);
}

}  // namespace

QImage fitBubblePicture(const QImage& picture, QSize pixels) {
  QImage out;
  fitInto(picture, pixels, nullptr, out);
  return out;
}

}  // namespace orvixel
