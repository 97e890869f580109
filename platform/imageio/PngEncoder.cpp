#include "platform/imageio/PngEncoder.h"

#include "platform/imageio/PngStripes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <vector>

namespace orvixel {
namespace {

void putBigEndian(QByteArray& out, quint32 value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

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
  uLong adler = 1;
  uLong length = 0;
};

// The sum of a filtered row's bytes read as signed, the measure a filter is chosen by.
quint32 signedSum(const uchar* bytes, qsizetype n) {
  quint32 sum = 0;
  for (qsizetype i = 0; i < n; ++i) sum += quint32(std::abs(int(qint8(bytes[i]))));
  return sum;
}

// One row under each filter type, keeping the one whose bytes, read as signed, sum smallest.
// `above` is the row before (zeros for the first row). Only None and Sub are tried when
// `ownRowsOnly`, so the row unfilters without the one above. Each filter is one plain loop the
// compiler can vectorize; the first pixel, with no left neighbour, is done apart.
void filterRow(const uchar* row, const uchar* above, qsizetype rowBytes, int bpp, bool ownRowsOnly,
               char* out, std::vector<uchar> (&scratch)[5]) {
  for (auto& s : scratch) s.resize(size_t(rowBytes));
  uchar* sub = scratch[1].data();
  uchar* up = scratch[2].data();
  uchar* average = scratch[3].data();
  uchar* paethed = scratch[4].data();
  const qsizetype head = std::min<qsizetype>(bpp, rowBytes);
  for (qsizetype i = 0; i < head; ++i) {
    sub[i] = row[i];
    up[i] = uchar(row[i] - above[i]);
    average[i] = uchar(row[i] - (above[i] >> 1));
    paethed[i] = up[i];  // with no left neighbour the predictor is the byte above
  }
  for (qsizetype i = head; i < rowBytes; ++i) sub[i] = uchar(row[i] - row[i - bpp]);
  for (qsizetype i = head; i < rowBytes; ++i) up[i] = uchar(row[i] - above[i]);
  for (qsizetype i = head; i < rowBytes; ++i)
    average[i] = uchar(row[i] - ((int(row[i - bpp]) + int(above[i])) >> 1));
  for (qsizetype i = head; i < rowBytes; ++i) {
    const int a = row[i - bpp], b = above[i], c = above[i - bpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    paethed[i] = uchar(row[i] - predictor);
  }
  const uchar* filtered[5] = {row, sub, up, average, paethed};
  int best = 0;
  quint32 bestSum = signedSum(row, rowBytes);
  for (int f = 1; f < (ownRowsOnly ? 2 : 5); ++f) {
    const quint32 sum = signedSum(filtered[f], rowBytes);
    if (sum < bestSum) {
      bestSum = sum;
      best = f;
    }
  }
  *out = char(best);
  std::copy(filtered[best], filtered[best] + rowBytes, out + 1);
}

// The stripe's rows, with the row above it, in the PNG's byte order.
QImage stripePixels(const QImage& image, const Stripe& stripe, QImage::Format pngFormat) {
  const int first = std::max(0, stripe.firstRow - 1);
  const int rows = stripe.firstRow + stripe.rows - first;
  // A view of the rows without copying them; the conversion makes the one copy.
  const QImage view(image.constScanLine(first), image.width(), rows, image.bytesPerLine(),
                    image.format());
  return view.convertToFormat(pngFormat);
}

// Filters the stripe's rows and deflates them as raw deflate data ending byte-aligned.
bool compressStripe(const QImage& image, QImage::Format pngFormat, int bytesPerPixel, int level,
                    Stripe& stripe) {
  const QImage pixels = stripePixels(image, stripe, pngFormat);
  if (pixels.isNull()) return false;
  const qsizetype rowBytes = qsizetype(image.width()) * bytesPerPixel;
  const std::vector<uchar> zeros(size_t(rowBytes), 0);
  const int offset = stripe.firstRow > 0 ? 1 : 0;  // the row above is in `pixels` too
  QByteArray filtered;
  filtered.resize((rowBytes + 1) * stripe.rows);
  std::vector<uchar> scratch[5];
  char* out = filtered.data();
  for (int y = 0; y < stripe.rows; ++y) {
    const uchar* above = y + offset > 0 ? pixels.constScanLine(y + offset - 1) : zeros.data();
    // A stripe after the first opens with a row that needs nothing of the stripe before.
    const bool ownRowsOnly = y == 0 && offset == 1;
    filterRow(pixels.constScanLine(y + offset), above, rowBytes, bytesPerPixel, ownRowsOnly, out,
              scratch);
    out += rowBytes + 1;
  }
  stripe.length = uLong(filtered.size());
  stripe.adler =
      adler32(1, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(stripe.length));

  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // zlib's level 6 follows hash chains of up to 128 entries; on screen pictures chains of 32,
  // with lazy matching up to 32 bytes, find nearly every match that matters.
  if (level == 6) deflateTune(&z, 8, 32, 128, 32);
  stripe.deflated.resize(qsizetype(deflateBound(&z, stripe.length)) + 16);
  z.next_in = reinterpret_cast<Bytef*>(filtered.data());
  z.avail_in = uInt(stripe.length);
  z.next_out = reinterpret_cast<Bytef*>(stripe.deflated.data());
  z.avail_out = uInt(stripe.deflated.size());
  const int status = deflate(&z, stripe.last ? Z_FINISH : Z_SYNC_FLUSH);
  // Everything must have gone in and, for the last stripe, the stream must be complete.
  const bool done = z.avail_in == 0 && (stripe.last ? status == Z_STREAM_END : status == Z_OK);
  stripe.deflated.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return done;
}

struct CompressedRows {
  QByteArray idat;        // the zlib stream
  QByteArray stripeList;  // where its stripes lie, for readers that inflate them side by side
};

QByteArray stripeList(const std::vector<Stripe>& stripes) {
  QByteArray data;
  data.append(char(pngstripes::kVersion));
  putBigEndian(data, quint32(stripes.size()));
  for (const Stripe& stripe : stripes) {
    putBigEndian(data, quint32(stripe.deflated.size()));
    putBigEndian(data, quint32(stripe.rows));
  }
  return data;
}

// The zlib stream of the filtered rows, compressed stripe by stripe on the thread pool, or
// empty when any stripe failed.
CompressedRows compressedRows(const QImage& image, QImage::Format pngFormat, int bytesPerPixel,
                              int level, int rowsPerStripe) {
  std::vector<Stripe> stripes;
  for (int y = 0; y < image.height(); y += rowsPerStripe) {
    Stripe& stripe = stripes.emplace_back();
    stripe.firstRow = y;
    stripe.rows = std::min(rowsPerStripe, image.height() - y);
  }
  stripes.back().last = true;
  std::atomic<bool> failed = false;
  QtConcurrent::blockingMap(stripes, [&](Stripe& stripe) {
    if (!compressStripe(image, pngFormat, bytesPerPixel, level, stripe)) failed = true;
  });
  if (failed) return {};

  QByteArray idat;
  idat.reserve(6 + std::accumulate(stripes.begin(), stripes.end(), qsizetype(0),
                                   [](qsizetype sum, const Stripe& stripe) {
                                     return sum + stripe.deflated.size();
                                   }));
  idat.append(char(0x78)).append(char(0x01));
  uLong adler = 1;
  for (const Stripe& stripe : stripes) {
    idat.append(stripe.deflated);
    adler = adler32_combine(adler, stripe.adler, z_off_t(stripe.length));
  }
  putBigEndian(idat, quint32(adler));
  return {idat, stripeList(stripes)};
}

// The formats whose PNG form Qt writes as 8-bit RGB or RGBA, and that the striped path covers.
bool hasStripedForm(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return image.textKeys().isEmpty();
    default:
      return false;
  }
}

// A PNG profile name is 1 to 79 printable Latin-1 characters.
QByteArray profileName(const QColorSpace& space) {
  const QString name = space.description();
  if (name.isEmpty() || name.size() > 79) return {};
  for (QChar c : name)
    if (c.unicode() < 32 || c.unicode() > 255 || (c.unicode() >= 127 && c.unicode() < 161))
      return {};
  return name.toLatin1();
}

// The iCCP chunk's data, or empty when the colour space has no profile to embed.
QByteArray embeddedProfile(const QColorSpace& space) {
  const QByteArray name = profileName(space);
  const QByteArray profile = space.iccProfile();
  if (name.isEmpty() || profile.isEmpty()) return {};
  uLongf size = compressBound(uLong(profile.size()));
  QByteArray packed(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(qsizetype(size));
  return name + QByteArray(2, '\0') + packed;  // terminator, then compression method 0
}

quint32 dotsPerMeter(double dotsPerInch) {
  return quint32(std::lround(dotsPerInch / 0.0254));
}

QByteArray encodedByQt(const QImage& image, double dotsPerInch) {
  QImage copy = image;
  const int perMeter = int(dotsPerMeter(dotsPerInch));
  copy.setDotsPerMeterX(perMeter);
  copy.setDotsPerMeterY(perMeter);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  return writer.write(copy) ? png : QByteArray();
}

QByteArray header(const QImage& image, bool alpha) {
  QByteArray data;
  putBigEndian(data, quint32(image.width()));
  putBigEndian(data, quint32(image.height()));
  data.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
  return data;
}

QByteArray physicalSize(double dotsPerInch) {
  QByteArray data;
  putBigEndian(data, dotsPerMeter(dotsPerInch));
  putBigEndian(data, dotsPerMeter(dotsPerInch));
  data.append(char(1));  // unit: metre
  return data;
}

}  // namespace

QByteArray encodePng(const QImage& image, double dotsPerInch, int level) {
  const int threads = std::max(1, QThread::idealThreadCount());
  const int rowsPerStripe = std::max(64, (image.height() + threads - 1) / threads);
  return encodePngInStripes(image, dotsPerInch, level, rowsPerStripe);
}

QByteArray encodePngInStripes(const QImage& image, double dotsPerInch, int level,
                              int rowsPerStripe) {
  if (image.isNull() || rowsPerStripe < 1) return {};
  if (!hasStripedForm(image)) return encodedByQt(image, dotsPerInch);
  QByteArray profile;
  if (image.colorSpace().isValid()) {
    profile = embeddedProfile(image.colorSpace());
    if (profile.isEmpty()) return encodedByQt(image, dotsPerInch);
  }
  const bool alpha = image.hasAlphaChannel();
  // Each stripe converts its own rows on its thread.
  const CompressedRows rows =
      compressedRows(image, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, alpha ? 4 : 3,
                     level, rowsPerStripe);
  if (rows.idat.isEmpty()) return {};

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header(image, alpha));
  if (!profile.isEmpty()) putChunk(png, "iCCP", profile);
  putChunk(png, "pHYs", physicalSize(dotsPerInch));
  putChunk(png, pngstripes::kChunkType, rows.stripeList);
  putChunk(png, "IDAT", rows.idat);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace orvixel
