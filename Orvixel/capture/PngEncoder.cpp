/*
 * Writes a PNG by hand so that the compression can run on several cores. The image is converted to
 * 8-bit RGB or RGBA and cut into stripes; each is filtered and deflated independently, with its
 * own Adler-32. encodePng then joins the pieces in row order inside one zlib wrapper and puts the
 * chunks around it. The workers share the pixels read-only and write only to their own stripe.
 */
#include "Orvixel/capture/PngEncoder.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvixel {
namespace {

void putBigEndian(QByteArray& out, quint32 value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

// The length counts the data alone, while the CRC covers type and data. The start is kept as an
// offset because appending may move the buffer.
void putChunk(QByteArray& out, const char type[4], const QByteArray& data) {
  putBigEndian(out, quint32(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  const auto* crcStart = reinterpret_cast<const Bytef*>(out.constData() + start);
  putBigEndian(out, quint32(crc32(0, crcStart, uInt(out.size() - start))));
}

struct Stripe {
  int firstRow = 0;
  int rows = 0;
  bool last = false;
  QByteArray deflated;
  // 1 is the Adler-32 of no data, the value a checksum starts from.
  uLong adler = 1;
  // Size of the filtered bytes before compression, which combining the checksums needs.
  uLong length = 0;
};

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20.
uchar paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uchar(a);
  return uchar(pb <= pc ? b : c);
}

// One row under each filter type, keeping the one whose bytes, read as signed, sum smallest.
void filterRow(const uchar* row, const uchar* above, qsizetype rowBytes, int bpp, char* out,
               std::vector<uchar> (&scratch)[5]) {
  static const std::vector<uchar> zeros;
  for (auto& s : scratch) s.resize(size_t(rowBytes));
  // Neighbours are unfiltered bytes: a is the same channel one pixel to the left, b the byte
  // above, c the one above a. Those outside the image count as 0.
  for (qsizetype i = 0; i < rowBytes; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = above ? above[i] : 0;
    const int c = above && i >= bpp ? above[i - bpp] : 0;
    scratch[0][size_t(i)] = row[i];
    scratch[1][size_t(i)] = uchar(row[i] - a);
    scratch[2][size_t(i)] = uchar(row[i] - b);
    scratch[3][size_t(i)] = uchar(row[i] - ((a + b) >> 1));
    scratch[4][size_t(i)] = uchar(row[i] - paeth(a, b, c));
  }
  int best = 0;
  quint64 bestSum = ~quint64(0);
  for (int f = 0; f < 5; ++f) {
    quint64 sum = 0;
    // A difference of -1 is stored as 255 and so costs 1, not 255.
    for (uchar v : scratch[f]) sum += quint64(std::abs(int(qint8(v))));
    // On a tie the lower filter number stays.
    if (sum < bestSum) {
      bestSum = sum;
      best = f;
    }
  }
  *out = char(best);
  std::copy(scratch[best].begin(), scratch[best].end(), out + 1);
}

// Filters the stripe's rows and deflates them as raw deflate data ending byte-aligned.
void compressStripe(const QImage& pixels, int bytesPerPixel, int level, Stripe& stripe) {
  const qsizetype rowBytes = qsizetype(pixels.width()) * bytesPerPixel;
  QByteArray filtered;
  filtered.resize((rowBytes + 1) * stripe.rows);
  std::vector<uchar> scratch[5];
  char* out = filtered.data();
  for (int y = stripe.firstRow; y < stripe.firstRow + stripe.rows; ++y) {
    // The row above may belong to the previous stripe. That needs no waiting, because filters
    // refer to original pixels; only the image's first row has none above.
    filterRow(pixels.constScanLine(y), y > 0 ? pixels.constScanLine(y - 1) : nullptr, rowBytes,
              bytesPerPixel, out, scratch);
    out += rowBytes + 1;
  }
  stripe.length = uLong(filtered.size());
  stripe.adler =
      adler32(1, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(stripe.length));

  // Negative window bits give raw deflate without header or checksum; encodePng adds one of each
  // for the whole stream.
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The extra bytes leave room for the sync flush marker, which the bound does not count.
  stripe.deflated.resize(qsizetype(deflateBound(&z, stripe.length)) + 16);
  z.next_in = reinterpret_cast<Bytef*>(filtered.data());
  z.avail_in = uInt(stripe.length);
  z.next_out = reinterpret_cast<Bytef*>(stripe.deflated.data());
  z.avail_out = uInt(stripe.deflated.size());
  // Only the last stripe may set deflate's final-block mark, since a reader stops there.
  deflate(&z, stripe.last ? Z_FINISH : Z_SYNC_FLUSH);
  stripe.deflated.resize(qsizetype(z.total_out));
  deflateEnd(&z);
}

}  // namespace

QByteArray encodePng(const QImage& image, double dotsPerInch, int level) {
  if (image.isNull()) return {};
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const int bytesPerPixel = alpha ? 4 : 3;

  const int threads = std::max(1, QThread::idealThreadCount());
  // At least 64 rows each, as every stripe starts with an empty dictionary and small ones compress
  // worse. With 8 threads, 1000 rows make 8 stripes of 125, and 100 rows make stripes of 64 and
  // 36.
  const int rowsPerStripe = std::max(64, (pixels.height() + threads - 1) / threads);
  std::vector<Stripe> stripes;
  for (int y = 0; y < pixels.height(); y += rowsPerStripe)
    stripes.push_back({y, std::min(rowsPerStripe, pixels.height() - y)});
  stripes.back().last = true;
  QtConcurrent::blockingMap(
      stripes, [&](Stripe& stripe) { compressStripe(pixels, bytesPerPixel, level, stripe); });

  QByteArray idat;
  // The zlib header: deflate with a 32 KB window. The two bytes read as one number, 30721, must be
  // a multiple of 31.
  idat.append(char(0x78)).append(char(0x01));
  uLong adler = 1;
  for (const Stripe& stripe : stripes) {
    idat.append(stripe.deflated);
    // Combining depends on order, so this follows the rows, not the order in which workers
    // finished.
    adler = adler32_combine(adler, stripe.adler, z_off_t(stripe.length));
  }
  putBigEndian(idat, quint32(adler));

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  putBigEndian(header, quint32(pixels.width()));
  putBigEndian(header, quint32(pixels.height()));
  // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  header.append(char(8))
      .append(char(alpha ? 6 : 2))
      .append(char(0))
      .append(char(0))
      .append(char(0));
  putChunk(png, "IHDR", header);
  QByteArray physical;
  // pHYs counts pixels per metre: 72 / 0.0254 is 2834.6, stored as 2835. The trailing 1 names the
  // metre as the unit, and the chunk has to precede IDAT.
  const quint32 perMeter = quint32(std::lround(dotsPerInch / 0.0254));
  putBigEndian(physical, perMeter);
  putBigEndian(physical, perMeter);
  physical.append(char(1));
  putChunk(png, "pHYs", physical);
  putChunk(png, "IDAT", idat);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace orvixel
