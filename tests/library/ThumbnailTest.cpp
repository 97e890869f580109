/*
 * Checks thumbnails made from files and from images in memory: size, orientation, resolution, and
 * what happens when no thumbnail can be made. Two helpers write the source pictures, one of them
 * splicing an orientation tag into a JPEG by hand. Results are decoded again and compared by size
 * and pixel, with tolerances for JPEG loss.
 */
#include "Orvixel/core/Thumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace orvixel;

namespace {

QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const QString path = dir.filePath(name);
  QImageWriter(path, format).write(image);
  return path;
}

// A 40 × 20 JPEG whose left half is red, tagged "rotate 90° clockwise" (EXIF orientation 6).
QString writeRotatedJpeg(const QTemporaryDir& dir) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  // The temporary painter ends with this statement, so the drawing is complete before the image is
  // encoded.
  QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  QByteArray jpeg = buffer.data();
  // APP1 "Exif" segment with a little-endian TIFF header and one IFD entry: Orientation = 6.
  const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray("\x01\0", 2) +
                          QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) +
                          QByteArray(4, '\0');
  // The explicit lengths matter: without them each literal would end at its first zero byte.
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  // A JPEG segment length counts its own two bytes but not the marker. Here the payload is 6 + 26
  // = 32 bytes, so the length is 34, written high byte first as 0x00 0x22.
  const quint16 length = quint16(payload.size() + 2);
  QByteArray segment("\xFF\xE1", 2);
  segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
  // Offset 2 is just behind the two-byte start-of-image marker, ahead of the segments the encoder
  // wrote.
  jpeg.insert(2, segment);
  const QString path = dir.filePath("rotated.jpg");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(jpeg);
  return path;
}

}  // namespace

TEST(Thumbnail, LongerSideIsLimitedAspectKept) {
  QTemporaryDir dir;
  struct Case {
    QSize source;
    const char* format;
    QSize expected;
  };
  // 4000 × 1000 is scaled by 256 / 4000, which gives 256 × 64, and the upright picture gives the
  // reverse. 100 × 50 already fits and must not be enlarged.
  for (const Case& c : {Case{{4000, 1000}, "png", {256, 64}}, Case{{1000, 4000}, "jpeg", {64, 256}},
                        Case{{100, 50}, "png", {100, 50}}}) {
    const QString path = writeImage(dir, QString("s.%1").arg(c.format), c.source, c.format);
    EXPECT_EQ(makeThumbnail(path, 256).size(), c.expected) << c.source.width();
  }
  EXPECT_TRUE(makeThumbnail(dir.filePath("missing.png"), 256).isNull());
  QFile text(dir.filePath("text.png"));
  text.open(QIODevice::WriteOnly);
  text.write("not an image");
  // Closed so that the text is on disk before the reader opens the file. Its .png name must not be
  // taken for image content.
  text.close();
  EXPECT_TRUE(makeThumbnail(text.fileName(), 256).isNull());
}

TEST(Thumbnail, OrientationTagIsApplied) {
  QTemporaryDir dir;
  const QImage thumbnail = makeThumbnail(writeRotatedJpeg(dir), 256);
  // The turned 40 × 20 picture is 20 × 40. A wrong size stops the test, because the pixel at row
  // 35 would then lie outside the image.
  ASSERT_EQ(thumbnail.size(), QSize(20, 40));
  // The red left half ends up on top once turned clockwise.
  EXPECT_GT(QColor(thumbnail.pixel(10, 5)).red(), 200);
  // Green separates the halves, since white is high in red as well. The samples sit away from the
  // colour edge and the limits are loose, which leaves room for JPEG loss.
  EXPECT_LT(QColor(thumbnail.pixel(10, 5)).green(), 80);
  EXPECT_GT(QColor(thumbnail.pixel(10, 35)).green(), 200);
}

TEST(Thumbnail, WritesJpegAt72DpiOrNothing) {
  QTemporaryDir dir;
  const QString source = writeImage(dir, "big.png", {1200, 600}, "png");
  const QString destination = dir.filePath("thumb.jpg");
  EXPECT_TRUE(tryWriteThumbnail(source, destination, 512));
  QImageReader reader(destination);
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage written = reader.read();
  EXPECT_EQ(written.size(), QSize(512, 256));
  // Resolution is held as whole dots per metre, so 72 dpi comes back slightly off: 2835 × 0.0254 =
  // 72.009. Hence the rounding.
  EXPECT_EQ(std::lround(written.dotsPerMeterX() * 0.0254), 72);
  EXPECT_EQ(std::lround(written.dotsPerMeterY() * 0.0254), 72);

  // This is the destination for a source that does not exist; no file may appear under it.
  const QString missingSource = dir.filePath("nothing.jpg");
  writeThumbnail(dir.filePath("missing.png"), missingSource, 256);
  EXPECT_FALSE(QFile::exists(missingSource));
  const QString noFolder = dir.filePath("no/folder/thumb.jpg");
  // The source is good here, but the destination folder is absent and must not be created.
  writeThumbnail(source, noFolder, 256);
  EXPECT_FALSE(QFile::exists(noFolder));
  // The two files are big.png and thumb.jpg.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}

// The thumbnail made from an image in memory is the one the file written from it would give.
TEST(Thumbnail, FromImageMatchesFromItsPngFile) {
  QTemporaryDir dir;
  // The three images cover a wide one without alpha, a tall one with alpha, and one small enough
  // to skip scaling.
  QImage opaque(1000, 300, QImage::Format_RGB32);
  QImage translucent(300, 1000, QImage::Format_ARGB32_Premultiplied);
  QImage small(120, 80, QImage::Format_ARGB32_Premultiplied);
  for (QImage* image : {&opaque, &translucent, &small}) {
    image->fill(Qt::transparent);
    // The painter lives for one round of the loop, so painting on each image has ended before it
    // is saved.
    QPainter painter(image);
    QLinearGradient gradient(0, 0, image->width(), image->height());
    gradient.setColorAt(0, QColor(200, 30, 40, 255));
    gradient.setColorAt(1, QColor(20, 160, 230, 90));
    painter.fillRect(image->rect(), gradient);
    painter.fillRect(QRect(10, 10, 40, 40), QColor(0, 255, 0, 128));
  }
  int n = 0;
  for (const QImage& image : {opaque, translucent, small}) {
    const QString source = dir.filePath(QString("source%1.png").arg(n));
    ASSERT_TRUE(QImageWriter(source, "png").write(image));
    const QString fromFile = dir.filePath(QString("file%1.jpg").arg(n));
    // The counter moves on in the last name built, so the three files of a round share one number.
    const QString fromImage = dir.filePath(QString("image%1.jpg").arg(n++));
    ASSERT_TRUE(tryWriteThumbnail(source, fromFile, 256));
    ASSERT_TRUE(tryWriteThumbnail(image, fromImage, 256));

    const QImage expected = QImageReader(fromFile).read();
    const QImage actual = QImageReader(fromImage).read();
    // The pixel loop reads both images at the same coordinates, so a size mismatch has to stop the
    // test first.
    ASSERT_EQ(actual.size(), expected.size()) << image.width();
    EXPECT_EQ(actual.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(actual.dotsPerMeterY(), expected.dotsPerMeterY());
    // Keeps the largest difference found in a single colour channel, so one badly wrong pixel is
    // not averaged away.
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < actual.width(); ++x) {
        const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                          std::abs(qBlue(a) - qBlue(e))});
      }
    // Straight and premultiplied alpha round differently on the way through the PNG file; the
    // JPEG coding can widen that by a few steps, far below what a wrong scale or format gives.
    EXPECT_LE(worst, 8) << image.width();
  }
  // A null image gives a null thumbnail and, below, a false result with no file.
  EXPECT_TRUE(makeThumbnailFromImage(QImage(), 256).isNull());
  EXPECT_FALSE(tryWriteThumbnail(QImage(), dir.filePath("none.jpg"), 256));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.jpg")));
}
