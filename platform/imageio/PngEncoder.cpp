#include "platform/imageio/PngEncoder.h"

#include "platform/imageio/PngStripes.h"

#include <QColorSpace>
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

// How an image's rows are stored in the file, chosen as Qt's PNG writer chooses: palettes for
// 1- and 8-bit indexed images (grey for the identity grey ramp), 16 bits for 16-bit formats,
// grey for grey, and 8-bit RGB or RGBA for every other format by whether it has alpha.
struct Layout {
  QImage::Format rows = QImage::Format_RGB888;  // what each stripe converts its rows to
  char colourType = 2;
  char bitDepth = 8;
  int bytesPerPixel = 3;  // the filters' step; 1 below 8 bits a pixel
  enum class Packing { AsIs, BigEndian16, Rgb48 } packing = Packing::AsIs;

  qsizetype rowBytes(int width) const {
    return bitDepth == 1 ? (qsizetype(width) + 7) / 8 : qsizetype(width) * bytesPerPixel;
  }
};

bool isGreyRamp(const QImage& image) {
  if (image.colorCount() != 256) return false;
  for (int i = 0; i < 256; ++i)
    if (image.color(i) != qRgb(i, i, i)) return false;
  return true;
}

Layout layoutOf(const QImage& image) {
  using P = Layout::Packing;
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return {QImage::Format_Mono, 3, 1, 1};
    case QImage::Format_Indexed8:
      return {QImage::Format_Indexed8, char(isGreyRamp(image) ? 0 : 3), 8, 1};
    case QImage::Format_Grayscale8:
      return {QImage::Format_Grayscale8, 0, 8, 1};
    case QImage::Format_Grayscale16:
      return {QImage::Format_Grayscale16, 0, 16, 2, P::BigEndian16};
    case QImage::Format_RGBX64:
      return {QImage::Format_RGBX64, 2, 16, 6, P::Rgb48};
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
      return {QImage::Format_RGBA64, 6, 16, 8, P::BigEndian16};
    default:
      if (image.hasAlphaChannel()) return {QImage::Format_RGBA8888, 6, 8, 4};
      return {QImage::Format_RGB888, 2, 8, 3};
  }
}

// Row `y` of `pixels` as the file stores it: the row itself when its bytes already are, else
// repacked into `store` (layout.rowBytes() bytes).
const uchar* fileRow(const QImage& pixels, int y, const Layout& layout, uchar* store) {
  const uchar* row = pixels.constScanLine(y);
  if (layout.packing == Layout::Packing::AsIs) return row;
  const qsizetype bytes = layout.rowBytes(pixels.width());
  const auto* values = reinterpret_cast<const quint16*>(row);
  const bool rgb48 = layout.packing == Layout::Packing::Rgb48;
  const int step = rgb48 ? 4 : 1, kept = rgb48 ? 3 : 1;  // RGBX: the X is dropped
  for (qsizetype i = 0, o = 0; o < bytes; i += step)
    for (int k = 0; k < kept; ++k, o += 2) {
      const quint16 v = values[i + k];
      store[o] = uchar(v >> 8);
      store[o + 1] = uchar(v);
    }
  return store;
}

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

// The stripe's rows, with the row above it, in the layout's pixel format.
QImage stripePixels(const QImage& image, const Stripe& stripe, QImage::Format rowFormat) {
  const int first = std::max(0, stripe.firstRow - 1);
  const int rows = stripe.firstRow + stripe.rows - first;
  // A view of the rows without copying them; the conversion makes the one copy.
  const QImage view(image.constScanLine(first), image.width(), rows, image.bytesPerLine(),
                    image.format());
  return view.convertToFormat(rowFormat);
}

// Filters the stripe's rows and deflates them as raw deflate data ending byte-aligned.
bool compressStripe(const QImage& image, const Layout& layout, int level, Stripe& stripe) {
  const QImage pixels = stripePixels(image, stripe, layout.rows);
  if (pixels.isNull()) return false;
  const qsizetype rowBytes = layout.rowBytes(image.width());
  const int offset = stripe.firstRow > 0 ? 1 : 0;  // the row above is in `pixels` too
  const std::vector<uchar> zeros(size_t(rowBytes), 0);
  // Room for this row and the one above when they are repacked.
  std::vector<uchar> store[2] = {std::vector<uchar>(size_t(rowBytes)),
                                 std::vector<uchar>(size_t(rowBytes))};
  const uchar* above = offset ? fileRow(pixels, 0, layout, store[1].data()) : zeros.data();
  QByteArray filtered;
  filtered.resize((rowBytes + 1) * stripe.rows);
  std::vector<uchar> scratch[5];
  char* out = filtered.data();
  for (int y = 0; y < stripe.rows; ++y) {
    const uchar* row = fileRow(pixels, y + offset, layout, store[y % 2].data());
    // A stripe after the first opens with a row that needs nothing of the stripe before.
    const bool ownRowsOnly = y == 0 && offset == 1;
    filterRow(row, above, rowBytes, layout.bytesPerPixel, ownRowsOnly, out, scratch);
    above = row;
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
CompressedRows compressedRows(const QImage& image, const Layout& layout, int level,
                              int rowsPerStripe) {
  std::vector<Stripe> stripes;
  for (int y = 0; y < image.height(); y += rowsPerStripe) {
    Stripe& stripe = stripes.emplace_back();
    stripe.firstRow = y;
    stripe.rows = std::min(rowsPerStripe, image.height() - y);
  }
  stripes.back().last = true;
  std::atomic<bool> failed = false;
  QtConcurrent::blockingMap(stripes, [&](Stripe& stripe) {
    if (!compressStripe(image, layout, level, stripe)) failed = true;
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

// Text and profile names ("keywords") are 1 to 79 printable Latin-1 characters; others become
// spaces, as the PNG library Qt writes through makes them.
QByteArray keyword(const QString& text) {
  QByteArray name = text.left(79).toLatin1();
  for (char& c : name)
    if (uchar(c) < 32 || (uchar(c) >= 127 && uchar(c) < 161)) c = ' ';
  return name.trimmed();
}

// The iCCP chunk's data, or empty when the colour space has no profile to embed.
QByteArray embeddedProfile(const QColorSpace& space) {
  QByteArray name = keyword(space.description());
  if (name.isEmpty()) name = "Custom";
  const QByteArray profile = space.iccProfile();
  if (profile.isEmpty()) return {};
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

QByteArray header(const QImage& image, const Layout& layout) {
  QByteArray data;
  putBigEndian(data, quint32(image.width()));
  putBigEndian(data, quint32(image.height()));
  data.append(layout.bitDepth).append(layout.colourType).append(char(0)).append(char(0));
  data.append(char(0));
  return data;
}

// PLTE and tRNS of an indexed image; the alphas stop after the last colour that is not opaque.
void putPalette(QByteArray& png, const QImage& image) {
  QByteArray colours, alphas;
  const int count = std::min(256, image.colorCount());
  int lastTranslucent = -1;
  for (int i = 0; i < count; ++i) {
    const QRgb c = image.color(i);
    colours.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    alphas.append(char(qAlpha(c)));
    if (qAlpha(c) < 255) lastTranslucent = i;
  }
  putChunk(png, "PLTE", colours);
  if (lastTranslucent >= 0) putChunk(png, "tRNS", alphas.left(lastTranslucent + 1));
}

// The image's text, each entry where Qt's writer puts it: short Latin-1 text plain, longer
// Latin-1 text deflated, anything else as UTF-8.
bool putText(QByteArray& png, const QImage& image) {
  for (const QString& key : image.textKeys()) {
    const QByteArray name = keyword(key);
    if (name.isEmpty()) continue;
    const QString value = image.text(key);
    const QByteArray latin1 = value.toLatin1();
    if (QString::fromLatin1(latin1) != value) {
      // Not compressed, no language; the translated keyword is the key itself.
      putChunk(png, "iTXt",
               name + QByteArray(3, '\0') + '\0' + key.toUtf8() + '\0' + value.toUtf8());
    } else if (value.size() < 40) {
      putChunk(png, "tEXt", name + '\0' + latin1);
    } else {
      uLongf size = compressBound(uLong(latin1.size()));
      QByteArray packed(qsizetype(size), Qt::Uninitialized);
      if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                    reinterpret_cast<const Bytef*>(latin1.constData()), uLong(latin1.size()),
                    Z_BEST_COMPRESSION) != Z_OK)
        return false;
      packed.resize(qsizetype(size));
      putChunk(png, "zTXt", name + QByteArray(2, '\0') + packed);
    }
  }
  return true;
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
  const Layout layout = layoutOf(image);
  if (layout.colourType == 3 && image.colorCount() == 0) return {};  // no colours to store
  // Bits run the other way in the file; indexed rows keep their colour table for the palette.
  const QImage source =
      image.format() == QImage::Format_MonoLSB ? image.convertToFormat(QImage::Format_Mono) : image;
  // Each stripe converts its own rows on its thread.
  const CompressedRows rows = compressedRows(source, layout, level, rowsPerStripe);
  if (rows.idat.isEmpty()) return {};

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header(image, layout));
  if (image.colorSpace().isValid()) {
    const QByteArray profile = embeddedProfile(image.colorSpace());
    if (!profile.isEmpty()) putChunk(png, "iCCP", profile);
  }
  putChunk(png, "pHYs", physicalSize(dotsPerInch));
  if (layout.colourType == 3) putPalette(png, image);
  if (!putText(png, image)) return {};
  putChunk(png, pngstripes::kChunkType, rows.stripeList);
  putChunk(png, "IDAT", rows.idat);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace orvixel
