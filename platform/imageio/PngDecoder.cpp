#include "platform/imageio/PngDecoder.h"

#include "platform/imageio/ExactCodec.h"
#include "platform/imageio/PngStripes.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace orvixel {
namespace {

constexpr QByteArrayView kSignature("\x89PNG\r\n\x1a\n", 8);
// libpng refuses wider or taller images by default; Qt's reader then gives nothing.
constexpr quint32 kLargestSide = 1000000;
// Larger embedded profiles are left to Qt's reader.
constexpr qsizetype kLargestProfile = 4 << 20;
// Larger files are read by Qt's reader, which streams them.
constexpr qint64 kLargestFile = qint64(512) << 20;

quint32 bigEndian(const char* bytes) {
  const auto* b = reinterpret_cast<const uchar*>(bytes);
  return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

struct Chunk {
  QByteArrayView type;
  QByteArrayView data;
  quint32 crc = 0;  // as stored
};

quint32 crcOf(const Chunk& chunk, QByteArrayView data) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
  return quint32(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

// The chunks after the signature up to and including IEND, which must end the data; nothing
// when the framing doesn't add up.
std::optional<std::vector<Chunk>> chunksOf(QByteArrayView png) {
  if (!png.startsWith(kSignature)) return std::nullopt;
  std::vector<Chunk> chunks;
  qsizetype at = kSignature.size();
  while (at + 12 <= png.size()) {
    const quint32 length = bigEndian(png.data() + at);
    if (length > quint32(INT32_MAX) || qsizetype(length) > png.size() - at - 12)
      return std::nullopt;
    Chunk& chunk = chunks.emplace_back();
    chunk.type = png.sliced(at + 4, 4);
    chunk.data = png.sliced(at + 8, length);
    chunk.crc = bigEndian(png.data() + at + 8 + length);
    at += 12 + qsizetype(length);
    if (chunk.type == "IEND") break;
  }
  if (at != png.size() || chunks.empty() || chunks.back().type != "IEND") return std::nullopt;
  return chunks;
}

struct Header {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;  // 3 for RGB, 4 for RGBA
};

std::optional<Header> headerOf(QByteArrayView data) {
  if (data.size() != 13) return std::nullopt;
  const quint32 width = bigEndian(data.data()), height = bigEndian(data.data() + 4);
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
    return std::nullopt;
  const auto* fields = reinterpret_cast<const uchar*>(data.data() + 8);
  // 8 bits, RGB or RGBA, deflate, adaptive filtering, not interlaced.
  if (fields[0] != 8 || (fields[1] != 2 && fields[1] != 6) || fields[2] || fields[3] || fields[4])
    return std::nullopt;
  return Header{int(width), int(height), fields[1] == 6 ? 4 : 3};
}

struct Stripe {
  qsizetype start = 0;   // of its deflate data, in the IDAT data
  qsizetype length = 0;  // of its deflate data
  int firstRow = 0;
  int rows = 0;
  bool last = false;
  // Filled in when it is decoded:
  uLong crc = 0;
  uLong adler = 1;
  bool decoded = false;
  bool needsAbove = false;  // its first row needs the last of the stripe before
};

// The stripes the list describes, when they cover the image's rows and the IDAT data exactly.
std::optional<std::vector<Stripe>> stripesOf(QByteArrayView list, const Header& header,
                                             qsizetype idatSize) {
  using namespace pngstripes;
  if (list.size() < kHeaderBytes || uchar(list[0]) != kVersion) return std::nullopt;
  const quint32 count = bigEndian(list.data() + 1);
  if (count == 0 || count > quint32(header.height) ||
      list.size() != kHeaderBytes + qsizetype(count) * kEntryBytes)
    return std::nullopt;
  std::vector<Stripe> stripes(count);
  qsizetype start = 2;  // after the zlib header
  qint64 row = 0;
  for (quint32 i = 0; i < count; ++i) {
    const char* entry = list.data() + kHeaderBytes + qsizetype(i) * kEntryBytes;
    Stripe& stripe = stripes[i];
    stripe.start = start;
    stripe.length = bigEndian(entry);
    const quint32 rows = bigEndian(entry + 4);
    if (stripe.length == 0 || rows == 0 || rows > quint32(header.height - row)) return std::nullopt;
    stripe.firstRow = int(row);
    stripe.rows = int(rows);
    start += stripe.length;
    row += rows;
    if (start > idatSize) return std::nullopt;
  }
  stripes.back().last = true;
  if (row != header.height || start + 4 != idatSize) return std::nullopt;
  return stripes;
}

// A zlib header naming deflate with a 32 KiB window and no preset dictionary, as ours does.
bool plainZlibHeader(QByteArrayView idat) {
  if (idat.size() < 6) return false;
  const uchar cmf = uchar(idat[0]), flags = uchar(idat[1]);
  return cmf == 0x78 && (cmf * 256 + flags) % 31 == 0 && !(flags & 0x20);
}

// The inflated profile of an iCCP chunk, or nothing when it is malformed or not for RGB data.
std::optional<QColorSpace> profileOf(QByteArrayView data) {
  const qsizetype nameEnd = data.indexOf('\0');
  if (nameEnd < 1 || nameEnd > 79 || nameEnd + 2 > data.size() || data[nameEnd + 1] != 0)
    return std::nullopt;
  const QByteArrayView packed = data.sliced(nameEnd + 2);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  QByteArray profile(std::min<qsizetype>(kLargestProfile, 64 * 1024), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (qsizetype(z.total_out) == profile.size()) {
      if (profile.size() >= kLargestProfile) break;
      profile.resize(std::min(kLargestProfile, profile.size() * 2));
    }
    z.next_out = reinterpret_cast<Bytef*>(profile.data() + z.total_out);
    z.avail_out = uInt(profile.size() - qsizetype(z.total_out));
    status = inflate(&z, Z_NO_FLUSH);
  }
  profile.resize(qsizetype(z.total_out));
  const bool complete = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  // The profile's own length and data colour space must agree, as libpng insists.
  if (!complete || profile.size() < 132 || bigEndian(profile.constData()) != profile.size() ||
      QByteArrayView(profile).sliced(16, 4) != "RGB " ||
      QByteArrayView(profile).sliced(36, 4) != "acsp")
    return std::nullopt;
  QColorSpace space = QColorSpace::fromIccProfile(profile);
  if (!space.isValid()) return std::nullopt;
  // Qt's reader names a profile without a description of its own after the chunk.
  if (space.description().isEmpty()) space.setDescription(QString::fromLatin1(data.first(nameEnd)));
  return space;
}

struct Layout {
  Header header;
  QByteArrayView idat;
  quint32 idatCrc = 0;
  std::vector<Stripe> stripes;
  std::optional<QColorSpace> colorSpace;
  int dotsPerMeter = 0;  // 0: none stored
};

std::optional<int> dotsPerMeterOf(QByteArrayView data) {
  if (data.size() != 9) return std::nullopt;
  const quint32 x = bigEndian(data.data()), y = bigEndian(data.data() + 4);
  if (x > quint32(INT32_MAX) || y > quint32(INT32_MAX) || x != y) return std::nullopt;
  if (data[8] != 1) return 0;  // no unit: Qt keeps its default
  return int(x);
}

// Everything about the file but its image data, when it is one we can decode as Qt would.
std::optional<Layout> layoutOf(QByteArrayView png) {
  const std::optional<std::vector<Chunk>> chunks = chunksOf(png);
  if (!chunks || chunks->size() < 4 || chunks->front().type != "IHDR") return std::nullopt;
  Layout layout;
  std::optional<QByteArrayView> list, idat;
  bool seenProfile = false, seenResolution = false;
  for (size_t i = 0; i < chunks->size(); ++i) {
    const Chunk& chunk = (*chunks)[i];
    if (chunk.type == "IDAT") {
      // One IDAT, then IEND; its CRC is checked with the stripes.
      if (idat || i + 2 != chunks->size()) return std::nullopt;
      idat = chunk.data;
      layout.idatCrc = chunk.crc;
      continue;
    }
    if (crcOf(chunk, chunk.data) != chunk.crc) return std::nullopt;
    if (i == 0) {
      const std::optional<Header> header = headerOf(chunk.data);
      if (!header) return std::nullopt;
      layout.header = *header;
    } else if (chunk.type == "iCCP" && !seenProfile) {
      seenProfile = true;
      layout.colorSpace = profileOf(chunk.data);
      if (!layout.colorSpace) return std::nullopt;
    } else if (chunk.type == "pHYs" && !seenResolution) {
      seenResolution = true;
      const std::optional<int> perMeter = dotsPerMeterOf(chunk.data);
      if (!perMeter) return std::nullopt;
      layout.dotsPerMeter = *perMeter;
    } else if (chunk.type == pngstripes::kChunkType && !list) {
      list = chunk.data;
    } else if (chunk.type != "IEND" || !chunk.data.isEmpty()) {
      return std::nullopt;
    }
  }
  if (!list || !idat || !plainZlibHeader(*idat)) return std::nullopt;
  std::optional<std::vector<Stripe>> stripes = stripesOf(*list, layout.header, idat->size());
  if (!stripes) return std::nullopt;
  layout.idat = *idat;
  layout.stripes = std::move(*stripes);
  return layout;
}

// Within the limit Qt's reader sets on the image it allocates.
bool withinAllocationLimit(const Header& header) {
  const qint64 limitMb = QImageReader::allocationLimit();
  return limitMb == 0 || qint64(header.width) * 4 * header.height <= (limitMb << 20);
}

// Raw deflate data inflated a row at a time.
class RowInflater {
 public:
  explicit RowInflater(QByteArrayView deflated) {
    ready_ = inflateInit2(&z_, -15) == Z_OK;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z_.avail_in = uInt(deflated.size());
  }
  ~RowInflater() {
    if (ready_) inflateEnd(&z_);
  }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  // Fills `out` with the next `size` bytes; false when the data is damaged or ends first.
  bool next(uchar* out, qsizetype size) {
    if (!ready_) return false;
    z_.next_out = out;
    z_.avail_out = uInt(size);
    while (z_.avail_out > 0) {
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended_ = true;
        return z_.avail_out == 0;
      }
      if (status != Z_OK) return false;
    }
    return true;
  }

  // After the stripe's rows: every byte used, nothing left half done. A stripe before the last
  // must stop between blocks on a byte boundary, outside the final block; the last must end the
  // stream. (Inflating goes on through end-of-block codes and empty blocks once the output is
  // full, so a stripe that stops anywhere else has bytes left over.)
  bool endsCleanly(bool last) const {
    if (z_.avail_in != 0) return false;
    // data_type: unused bits in the last byte, +64 inside the final block, +128 between blocks.
    return last ? ended_ : !ended_ && (z_.data_type & ~256) == 128;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  bool ended_ = false;
};

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Undoes the row's filter in place; `above` is the unfiltered row before (zeros for the first).
bool unfilterRow(uchar filter, uchar* row, const uchar* above, qsizetype rowBytes, int bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (qsizetype i = bpp; i < rowBytes; ++i) row[i] = uchar(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (qsizetype i = 0; i < rowBytes; ++i) row[i] = uchar(row[i] + above[i]);
      return true;
    case 3:
      for (qsizetype i = 0; i < bpp; ++i) row[i] = uchar(row[i] + (above[i] >> 1));
      for (qsizetype i = bpp; i < rowBytes; ++i)
        row[i] = uchar(row[i] + ((int(row[i - bpp]) + int(above[i])) >> 1));
      return true;
    case 4:
      for (qsizetype i = 0; i < bpp; ++i) row[i] = uchar(row[i] + above[i]);
      for (qsizetype i = bpp; i < rowBytes; ++i)
        row[i] = uchar(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
      return true;
    default:
      return false;
  }
}

void toPixels(const uchar* row, int width, int bpp, QRgb* out) {
  if (bpp == 3) {
    for (int x = 0; x < width; ++x, row += 3) out[x] = qRgb(row[0], row[1], row[2]);
  } else {
    for (int x = 0; x < width; ++x, row += 4) out[x] = qRgba(row[0], row[1], row[2], row[3]);
  }
}

// The unfiltered bytes of a decoded row, read back from its pixels.
void fromPixels(const QRgb* pixels, int width, int bpp, uchar* row) {
  for (int x = 0; x < width; ++x, row += bpp) {
    row[0] = uchar(qRed(pixels[x]));
    row[1] = uchar(qGreen(pixels[x]));
    row[2] = uchar(qBlue(pixels[x]));
    if (bpp == 4) row[3] = uchar(qAlpha(pixels[x]));
  }
}

// The image, decoded stripe by stripe straight into its pixels, a row at a time.
class StripedImage {
 public:
  StripedImage(const Layout& layout, QImage& image)
      : layout_(layout),
        rowBytes_(qsizetype(layout.header.width) * layout.header.bytesPerPixel),
        pixels_(image.bits()),
        stride_(image.bytesPerLine()) {}

  // Decodes and checksums the stripe. Unless `aboveDone`, a stripe whose first row needs the
  // one above stops there, marked `needsAbove`, to be decoded once the stripe before is.
  void decode(Stripe& stripe, bool aboveDone) {
    const QByteArrayView deflated = layout_.idat.sliced(stripe.start, stripe.length);
    const int width = layout_.header.width, bpp = layout_.header.bytesPerPixel;
    RowInflater inflater(deflated);
    // Each row with its filter byte; the one above without.
    std::vector<uchar> current(size_t(rowBytes_ + 1)), above(size_t(rowBytes_), 0);
    uLong adler = 1;
    for (int y = stripe.firstRow; y < stripe.firstRow + stripe.rows; ++y) {
      if (!inflater.next(current.data(), rowBytes_ + 1)) return;
      adler = adler32(adler, current.data(), uInt(rowBytes_ + 1));
      if (y == stripe.firstRow && y > 0 && current[0] > 1) {
        if (!aboveDone) {
          stripe.needsAbove = true;
          return;
        }
        fromPixels(pixelRow(y - 1), width, bpp, above.data());
      }
      uchar* row = current.data() + 1;
      if (!unfilterRow(current[0], row, above.data(), rowBytes_, bpp)) return;
      toPixels(row, width, bpp, pixelRow(y));
      std::copy(row, row + rowBytes_, above.begin());
    }
    if (!inflater.endsCleanly(stripe.last)) return;
    stripe.adler = adler;
    stripe.crc = crc32(0, reinterpret_cast<const Bytef*>(deflated.data()), uInt(deflated.size()));
    stripe.needsAbove = false;
    stripe.decoded = true;
  }

 private:
  QRgb* pixelRow(int y) const { return reinterpret_cast<QRgb*>(pixels_ + qsizetype(y) * stride_); }

  const Layout& layout_;
  const qsizetype rowBytes_;
  uchar* const pixels_;
  const qsizetype stride_;
};

// The IDAT chunk's CRC and the zlib stream's Adler-32, from the stripes' own.
bool checksumsAgree(const Layout& layout, const std::vector<Stripe>& stripes) {
  const QByteArrayView idat = layout.idat;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(idat.data()), 2);
  uLong adler = 1;
  for (const Stripe& stripe : stripes) {
    crc = crc32_combine(crc, stripe.crc, z_off_t(stripe.length));
    const qsizetype rowBytes = qsizetype(layout.header.width) * layout.header.bytesPerPixel;
    adler = adler32_combine(adler, stripe.adler, z_off_t((rowBytes + 1) * stripe.rows));
  }
  const QByteArrayView trailer = idat.last(4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer.data()), 4);
  return crc == layout.idatCrc && adler == bigEndian(trailer.data());
}

}  // namespace

std::optional<QImage> decodeStripedPng(QByteArrayView png) {
  const std::optional<Layout> layout = layoutOf(png);
  if (!layout || !withinAllocationLimit(layout->header)) return std::nullopt;
  const Header& header = layout->header;
  QImage image(header.width, header.height,
               header.bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  StripedImage striped(*layout, image);
  std::vector<Stripe> stripes = layout->stripes;
  QtConcurrent::blockingMap(stripes, [&](Stripe& stripe) { striped.decode(stripe, false); });
  // Stripes that open with a row needing the one above follow in order.
  for (Stripe& stripe : stripes) {
    if (stripe.needsAbove) striped.decode(stripe, true);
    if (!stripe.decoded) return std::nullopt;
  }
  if (!checksumsAgree(*layout, stripes)) return std::nullopt;

  if (layout->dotsPerMeter > 0) {
    image.setDotsPerMeterX(layout->dotsPerMeter);
    image.setDotsPerMeterY(layout->dotsPerMeter);
  }
  if (layout->colorSpace) image.setColorSpace(*layout->colorSpace);
  return image;
}

DecodedImage decodeImageFile(const QString& path) {
  // Read rather than mapped: a file cut short by someone else while mapped would fault.
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.peek(kSignature.size()) == kSignature &&
      file.size() <= kLargestFile) {
    if (std::optional<QImage> image = decodeStripedPng(file.readAll()))
      return {std::move(*image), {}};
  }
  QImageReader reader(path);
  pinImageFormat(reader);
  DecodedImage read;
  read.image = reader.read();
  if (read.image.isNull()) read.error = reader.errorString();
  return read;
}

}  // namespace orvixel
