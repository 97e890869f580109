/*
 * Holds the striped PNG reader to Qt's own reader, which serves as the reference for pixels,
 * format, colour space and resolution. The input comes from the encoder, or is put together by
 * hand where a test needs a chosen row filter or a chosen joint between stripes.
 * `decodeStripedPng` can decline bytes by returning an empty optional, and the table of altered
 * files demands that it does so, while `decodeImageFile` must still give what Qt gives for the
 * same bytes. Edits inside a chunk mostly get a fresh CRC, so that the reader has to notice the
 * damage by other means.
 */
#include "platform/imageio/PngDecoder.h"
#include "platform/imageio/PngEncoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <functional>

namespace orvixel {
namespace {

// Noise on the left, smooth runs on the right, so every filter type gets chosen somewhere.
QImage picture(QSize size, QImage::Format format) {
  QImage image(size, QImage::Format_ARGB32);
  // The fixed seed repeats the same pixels on each run, so a failure can be reproduced. At width 1
  // the left half is empty (0 < 0 is false) and the one column comes from the smooth side.
  QRandomGenerator random(7);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y,
                     x < size.width() / 2
                         ? qRgba(int(random.bounded(256)), y & 255, x & 255, (x * y) & 255)
                         : qRgba((x + y) & 255, (x * 3) & 255, (y * 5) & 255, 255 - (y & 127)));
  return image.convertToFormat(format);
}

QImage readByQt(QByteArray png) {
  // `png` is taken by value because QBuffer works on a non-const array that must outlive it. The
  // buffer needs no open call, since QImageReader opens a closed device itself.
  QBuffer buffer(&png);
  return QImageReader(&buffer, "png").read();
}

void expectSameImage(const QImage& ours, const QImage& qts) {
  ASSERT_EQ(ours.isNull(), qts.isNull());
  // Two null images count as agreement, which is how files that Qt can't read either pass. There
  // is nothing further to compare then.
  if (qts.isNull()) return;
  EXPECT_EQ(ours.format(), qts.format());
  EXPECT_EQ(ours, qts);
  EXPECT_EQ(ours.colorSpace(), qts.colorSpace());
  // Checked apart from the colour space itself, so that the profile's name has to survive too.
  EXPECT_EQ(ours.colorSpace().description(), qts.colorSpace().description());
  EXPECT_EQ(ours.dotsPerMeterX(), qts.dotsPerMeterX());
  EXPECT_EQ(ours.dotsPerMeterY(), qts.dotsPerMeterY());
}

// What `decodeImageFile` makes of the bytes must be what Qt's reader makes of them.
void expectReadsLikeQt(const QByteArray& png) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("capture.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(png);
  // Closing writes out what QFile still buffers; without it the decoder could find a short file.
  file.close();
  const DecodedImage ours = decodeImageFile(path);
  expectSameImage(ours.image, QImageReader(path).read());
  // An error text and an image exclude each other: exactly one of them must be there.
  EXPECT_EQ(ours.error.isEmpty(), !ours.image.isNull());
}

TEST(PngDecoder, DecodesOurFilesAsQtsReaderDoes) {
  struct Case {
    QSize size;
    QImage::Format format;
    int rowsPerStripe;
  };
  // The heights are chosen around the stripe size: 517 rows leave 5 over at 64 a stripe, 1500
  // leave 2 over at 7, 129 rows don't fill one stripe of 1000, and a size of 1 puts a boundary
  // between neighbouring rows.
  const Case cases[] = {
      {{1, 1}, QImage::Format_RGB32, 64},     {{333, 517}, QImage::Format_RGB32, 64},
      {{333, 517}, QImage::Format_ARGB32, 1}, {{2049, 3}, QImage::Format_ARGB32_Premultiplied, 1},
      {{3, 1500}, QImage::Format_RGB888, 7},  {{200, 129}, QImage::Format_RGBA8888, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " format "
                                    << int(c.format) << " stripes of " << c.rowsPerStripe);
    const QByteArray png = encodePngInStripes(picture(c.size, c.format), 144, 6, c.rowsPerStripe);
    const std::optional<QImage> ours = decodeStripedPng(png);
    ASSERT_TRUE(ours);
    expectSameImage(*ours, readByQt(png));
  }
}

TEST(PngDecoder, KeepsColourSpaceAndResolution) {
  for (const QColorSpace& space :
       {QColorSpace(QColorSpace::SRgb), QColorSpace(QColorSpace::DisplayP3)}) {
    QImage image = picture({90, 70}, QImage::Format_ARGB32);
    image.setColorSpace(space);
    for (double dpi : {72.0, 144.0}) {
      const QByteArray png = encodePngInStripes(image, dpi, 6, 16);
      const std::optional<QImage> ours = decodeStripedPng(png);
      ASSERT_TRUE(ours);
      expectSameImage(*ours, readByQt(png));
      // Agreement with Qt isn't enough here: had the encoder left the colour space out, both
      // readers would agree on its absence.
      EXPECT_EQ(ours->colorSpace(), space);
    }
  }
}

// ---- Files that are not ours or don't add up --------------------------------------------------

QByteArray chunk(const char type[4], const QByteArray& data) {
  QByteArray out;
  const quint32 length = quint32(data.size());
  // PNG stores its integers with the highest byte first, so a length of 13 becomes 0, 0, 0, 13.
  // The cast to char keeps the low eight bits of each shift.
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char(length >> shift));
  // The CRC covers the type and the data but not the length, so its range starts here.
  const qsizetype start = out.size();
  out.append(type, 4).append(data);
  const quint32 crc = quint32(
      crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start)));
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char(crc >> shift));
  return out;
}

// Where the chunk of `type` starts (its length field), or -1.
qsizetype chunkAt(const QByteArray& png, const char type[4]) {
  // This is a plain search for the four letters, not a walk from chunk to chunk, so it relies on
  // the letters not turning up earlier in other data. The type follows the four length bytes,
  // hence the 4 taken off.
  const qsizetype at = png.indexOf(QByteArray(type, 4));
  return at < 0 ? -1 : at - 4;
}

// The chunk of `type` with its data changed by `edit` and its CRC made right again.
QByteArray editedChunk(QByteArray png, const char type[4],
                       const std::function<void(QByteArray&)>& edit) {
  // The chunk must be present, as a result of -1 isn't handled here.
  const qsizetype at = chunkAt(png, type);
  // The uchar casts keep bytes above 127 from being sign-extended, which would spoil the bits
  // above them.
  const qsizetype length = qsizetype(quint32(uchar(png[at])) << 24 | uchar(png[at + 1]) << 16 |
                                     uchar(png[at + 2]) << 8 | uchar(png[at + 3]));
  QByteArray data = png.mid(at + 8, length);
  edit(data);
  // The 12 bytes beyond the data are length, type and CRC. `chunk` writes the length anew as well,
  // so `edit` may grow or shrink the data.
  return png.replace(at, length + 12, chunk(type, data));
}

void flipByte(QByteArray& data, qsizetype at) {
  // XOR with a value that isn't zero changes the byte whatever it held, so the edit can't come to
  // nothing.
  data[at] = char(data[at] ^ 0x5a);
}

void putBigEndian(QByteArray& out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char(value >> shift));
}

// The rows of `image` (RGB) from `first`, `n` of them, each filtered by `filter` (0 to 4).
QByteArray filteredRows(const QImage& image, int first, int n, int filter) {
  const qsizetype rowBytes = qsizetype(image.width()) * 3;
  QByteArray rows;
  for (int y = first; y < first + n; ++y) {
    const uchar* row = image.constScanLine(y);
    // Taken from the whole image and not from the stripe: the first row of a later stripe is
    // predicted from the last row of the stripe before it. Only row 0 has nothing above.
    const uchar* above = y > 0 ? image.constScanLine(y - 1) : nullptr;
    rows.append(char(filter));
    for (qsizetype i = 0; i < rowBytes; ++i) {
      // Three bytes back is the same channel of the pixel to the left. Neighbours outside the
      // image count as 0.
      const int a = i >= 3 ? row[i - 3] : 0, b = above ? above[i] : 0;
      const int c = above && i >= 3 ? above[i - 3] : 0;
      // Distances of a, b and c from the Paeth estimate a + b - c, simplified. With a = 10, b = 20
      // and c = 12 they are 8, 2 and 6, so b is the predictor; on a tie a goes before b and b
      // before c.
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      // Indexed by PNG's filter number: none, sub, up, average, Paeth. The sum for the average is
      // an int, so it doesn't wrap at 256.
      const int predictors[5] = {0, a, b, (a + b) / 2,
                                 (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)};
      // The difference is kept modulo 256: 5 predicted as 250 gives -245, stored as 11, and the
      // reader's 11 + 250 wraps back to 5.
      rows.append(char(row[i] - predictors[filter]));
    }
  }
  return rows;
}

// How the hand-made stripes are joined.
enum class Joint {
  apart,            // each deflated on its own, as our encoder does
  sharedWindow,     // one stream with sync flushes, so a stripe may refer into the one before
  finalBlockFirst,  // the first stripe ends the stream
  storedRunsOn,     // the first stripe is a stored block whose length takes in the second
};

// A striped RGB file written by hand with every row filtered by `filter`.
QByteArray handMade(const QImage& rgb, int rowsPerStripe, int filter, Joint joint) {
  const QImage image = rgb.convertToFormat(QImage::Format_RGB888);
  // Rounds up, so leftover rows get a stripe of their own: 40 rows at 6 a stripe make 7 stripes,
  // the last with 4 rows.
  const int count = (image.height() + rowsPerStripe - 1) / rowsPerStripe;
  std::vector<QByteArray> rows, deflated;
  // Adler-32 starts at 1 and runs on over the filtered rows of the stripes in order, because the
  // file carries a single checksum for the whole stream.
  uLong adler = 1;
  z_stream z{};
  // Negative window bits ask for raw deflate data. The stripes are joined into one zlib stream,
  // whose header and checksum are added once further down.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  for (int s = 0; s < count; ++s) {
    const int first = s * rowsPerStripe;
    QByteArray& data = rows.emplace_back(
        filteredRows(image, first, std::min(rowsPerStripe, image.height() - first), filter));
    adler = adler32(adler, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    // The reset empties the window, so a stripe can't refer into the one before. It also makes the
    // stream usable again after a Z_FINISH in the first stripe.
    if (joint != Joint::sharedWindow) deflateReset(&z);
    // `deflateBound` is meant for a single Z_FINISH call; the 64 bytes more leave room for what a
    // sync flush appends.
    QByteArray& out = deflated.emplace_back(int(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const bool finish = s == count - 1 || (joint == Joint::finalBlockFirst && s == 0);
    // A sync flush ends on a byte boundary without a final block, which lets the pieces be joined
    // byte by byte.
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - qsizetype(z.avail_out));
  }
  deflateEnd(&z);
  if (joint == Joint::storedRunsOn) {
    // Needs at least two stripes and a sum that fits 16 bits. At width 120 a stripe of 16 rows has
    // 16 * 361 = 5776 bytes, which leaves ample room for the second stripe's deflated bytes.
    const quint16 length = quint16(rows[0].size() + deflated[1].size());
    // The zero byte opens a stored block that isn't the last. Its length follows, low byte first,
    // and then the complement of that length, which inflate checks.
    deflated[0] = QByteArray(1, '\0');
    for (quint16 value : {length, quint16(~length)})
      deflated[0].append(char(value & 255)).append(char(value >> 8));
    deflated[0].append(rows[0]);
  }

  // The list holds a version byte, the stripe count and then eight bytes a stripe: deflated length
  // and row count. Offsets 8 and 12 are thus the low bytes of the first stripe's two numbers, and
  // 16 and 20 those of the second's.
  QByteArray list(1, char(1)), idat("\x78\x01", 2);
  putBigEndian(list, quint32(count));
  for (int s = 0; s < count; ++s) {
    putBigEndian(list, quint32(deflated[s].size()));
    // Each filtered row is one filter byte and three bytes a pixel, so the division gives back the
    // number of rows.
    putBigEndian(list, quint32(rows[s].size() / (image.width() * 3 + 1)));
    idat.append(deflated[s]);
  }
  putBigEndian(idat, quint32(adler));
  QByteArray header;
  putBigEndian(header, quint32(image.width()));
  putBigEndian(header, quint32(image.height()));
  // Bit depth 8, colour type 2 (RGB), and zero for compression, filter method and interlace. The
  // explicit 5 is needed because a zero byte would otherwise end the string.
  header.append("\x08\x02\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("stRP", list) +
         chunk("IDAT", idat) + chunk("IEND", {});
}

TEST(PngDecoder, UnfiltersStripesThatNeedTheRowAboveInOrder) {
  const QImage image = picture({61, 40}, QImage::Format_RGB32);
  // Filters 2 to 4 read the row above, so with 6 rows a stripe, row 6 can't be restored until row
  // 5 of the stripe before is finished.
  for (int filter = 0; filter < 5; ++filter) {
    SCOPED_TRACE(filter);
    const QByteArray png = handMade(image, 6, filter, Joint::apart);
    const std::optional<QImage> ours = decodeStripedPng(png);
    ASSERT_TRUE(ours);
    expectSameImage(*ours, readByQt(png));
    // Comparing with the source as well catches a mistake in the hand-made filtering, on which
    // both readers would agree.
    EXPECT_EQ(*ours, image);
  }
}

TEST(PngDecoder, LeavesEverythingElseToQtsReader) {
  const QImage image = picture({120, 150}, QImage::Format_ARGB32);
  // Every row the same, so a stripe deflated on after the one before refers back into it.
  const QImage rowsAlike = picture({120, 1}, QImage::Format_RGB32).scaled(120, 150);
  const QByteArray ours = encodePngInStripes(image, 72, 6, 16);
  const qsizetype idat = chunkAt(ours, "IDAT");
  const qsizetype iend = chunkAt(ours, "IEND");
  QByteArray byQt;
  QBuffer buffer(&byQt);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);

  struct Case {
    const char* what;
    QByteArray png;
  };
  const auto listEdit = [&](const std::function<void(QByteArray&)>& edit) {
    return editedChunk(ours, "stRP", edit);
  };
  const Case cases[] = {
      {"written by Qt", byQt},
      {"grey", encodePng(image.convertToFormat(QImage::Format_Grayscale8))},
      {"image data changed, CRC made right",
       editedChunk(ours, "IDAT", [](QByteArray& d) { flipByte(d, d.size() / 2); })},
      {"checksum of the rows wrong",
       editedChunk(ours, "IDAT", [](QByteArray& d) { flipByte(d, d.size() - 1); })},
      {"image data changed, CRC left",
       [&] {
         QByteArray png = ours;
         // Skips the chunk's length and type, then goes half the distance to IEND, which lands
         // inside the compressed data.
         flipByte(png, idat + 8 + (iend - idat) / 2);
         return png;
       }()},
      {"cut inside the image data", ours.left(idat + (iend - idat) / 2)},
      {"cut before IEND", ours.left(iend)},
      {"bytes after IEND", ours + QByteArray(4, '\0')},
      {"stripe boundary moved", listEdit([](QByteArray& d) {
         // One length goes up and the other down, so their sum stays the same as long as neither
         // byte wraps. A check of the total alone would not notice.
         d[8] = char(d[8] + 1);
         d[16] = char(d[16] - 1);
       })},
      {"rows don't add up", listEdit([](QByteArray& d) { d[12] = char(d[12] + 1); })},
      {"stripe rows moved", listEdit([](QByteArray& d) {
         // The first two stripes claim 17 and 15 rows in place of 16 and 16, which still adds up
         // to 150.
         d[12] = char(d[12] + 1);
         d[20] = char(d[20] - 1);
       })},
      {"unknown version", listEdit([](QByteArray& d) { d[0] = 2; })},
      {"bytes between the stream's end and its checksum",
       [&] {
         QByteArray png = editedChunk(
             ours, "IDAT", [](QByteArray& d) { d.insert(d.size() - 4, QByteArray(2, '\0')); });
         return editedChunk(png, "stRP", [](QByteArray& d) {
           // Reading the low byte of the count is enough below 256 stripes. The 150 rows make 10
           // stripes of at most 16, so the offset is 5 + 72 = 77.
           const qsizetype at = 5 + 8 * (uchar(d[4]) - 1);  // the last stripe's length
           quint32 length = 0;
           for (int i = 0; i < 4; ++i) length = length << 8 | uchar(d[at + i]);
           // The listed lengths agree with the longer data again, which leaves the two stray bytes
           // as the one thing wrong.
           length += 2;
           for (int i = 0; i < 4; ++i) d[at + i] = char(length >> (24 - 8 * i));
         });
       }()},
      {"list cut short", listEdit([](QByteArray& d) { d.chop(8); })},
      {"text added", ours.left(idat) + chunk("tEXt", QByteArray("Title\0x", 7)) + ours.mid(idat)},
      {"stripes referring back", handMade(rowsAlike, 16, 1, Joint::sharedWindow)},
      {"stream ended in the first stripe", handMade(image, 16, 1, Joint::finalBlockFirst)},
      {"first stripe runs on into the second", handMade(image, 16, 1, Joint::storedRunsOn)},
      {"not a PNG", QByteArray("GIF89a") + QByteArray(64, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodeStripedPng(c.png));
    expectReadsLikeQt(c.png);
  }
}

TEST(PngDecoder, ReadsFilesAndSaysWhyNot) {
  QTemporaryDir dir;
  const DecodedImage missing = decodeImageFile(dir.filePath(QStringLiteral("gone.png")));
  EXPECT_TRUE(missing.image.isNull());
  EXPECT_FALSE(missing.error.isEmpty());
  expectReadsLikeQt(encodePng(picture({640, 480}, QImage::Format_RGB32)));
}

}  // namespace
}  // namespace orvixel
