#include "Orvixel/app/Thumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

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
  QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  QByteArray jpeg = buffer.data();
  // APP1 "Exif" segment with a little-endian TIFF header and one IFD entry: Orientation = 6.
  const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray("\x01\0", 2) +
                          QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) +
                          QByteArray(4, '\0');
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  const quint16 length = quint16(payload.size() + 2);
  QByteArray segment("\xFF\xE1", 2);
  segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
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
  for (const Case& c : {Case{{4000, 1000}, "png", {256, 64}}, Case{{1000, 4000}, "jpeg", {64, 256}},
                        Case{{100, 50}, "png", {100, 50}}}) {
    const QString path = writeImage(dir, QString("s.%1").arg(c.format), c.source, c.format);
    EXPECT_EQ(makeThumbnail(path, 256).size(), c.expected) << c.source.width();
  }
  EXPECT_TRUE(makeThumbnail(dir.filePath("missing.png"), 256).isNull());
  QFile text(dir.filePath("text.png"));
  text.open(QIODevice::WriteOnly);
  text.write("not an image");
  text.close();
  EXPECT_TRUE(makeThumbnail(text.fileName(), 256).isNull());
}

TEST(Thumbnail, OrientationTagIsApplied) {
  QTemporaryDir dir;
  const QImage thumbnail = makeThumbnail(writeRotatedJpeg(dir), 256);
  ASSERT_EQ(thumbnail.size(), QSize(20, 40));
  // The red left half ends up on top once turned clockwise.
  EXPECT_GT(QColor(thumbnail.pixel(10, 5)).red(), 200);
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
  EXPECT_EQ(std::lround(written.dotsPerMeterX() * 0.0254), 72);
  EXPECT_EQ(std::lround(written.dotsPerMeterY() * 0.0254), 72);

  const QString missingSource = dir.filePath("nothing.jpg");
  writeThumbnail(dir.filePath("missing.png"), missingSource, 256);
  EXPECT_FALSE(QFile::exists(missingSource));
  const QString noFolder = dir.filePath("no/folder/thumb.jpg");
  writeThumbnail(source, noFolder, 256);
  EXPECT_FALSE(QFile::exists(noFolder));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}
