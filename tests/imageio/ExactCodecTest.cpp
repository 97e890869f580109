/*
 * Checks that images are written and read with a codec chosen by content, so that Qt does not load
 * its other format plugins to find one. formatOfSignature maps the first bytes to a format name,
 * and pinImageFormat applies such a result to a reader before it reads; unknown data leaves Qt's
 * own detection on. The first test compares the plugins mapped into the process before and after a
 * round trip, so its first snapshot must precede any coding.
 */
#include "platform/imageio/ExactCodec.h"

#include "platform/imageio/PngEncoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

namespace orvixel {
namespace {

// The image-format plugins mapped into this process now.
QSet<QString> loadedFormatPlugins() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  QSet<QString> plugins;
  if (!maps.open(QIODevice::ReadOnly)) return plugins;
  // Read in one go because files under /proc report a size of 0, which makes an end-of-file check
  // unreliable. A library is mapped in several pieces, and the set merges them into one name.
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype at = line.indexOf("/imageformats/");
    // 14 is the length of "/imageformats/", so what remains is the plugin's file name.
    if (at >= 0) plugins.insert(QString::fromUtf8(line.mid(at + 14)));
  }
  return plugins;
}

QImage picture() {
  QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 200));
  QPainter painter(&image);
  // Covers x 30 to 89 and y 20 to 59, so the pixel at (60, 40) that is checked later lies well
  // away from the edges, where JPEG blurs colours.
  painter.fillRect(QRect(30, 20, 60, 40), QColor(250, 220, 40));
  return image;
}

QByteArray jpegBytes(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(writeJpeg(buffer, image, quality));
  return bytes;
}

QImage readPinned(QByteArray bytes) {
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  // Has to come before read(), which otherwise settles the format by Qt's detection.
  pinImageFormat(reader);
  return reader.read();
}

TEST(ExactCodecTest, JpegRoundTripLoadsNoOtherFormatPlugin) {
  const QSet<QString> before = loadedFormatPlugins();
  const QByteArray fine = jpegBytes(picture(), 95);
  const QByteArray coarse = jpegBytes(picture(), 20);
  ASSERT_TRUE(fine.startsWith("\xff\xd8\xff"));
  EXPECT_LT(coarse.size(), fine.size()) << "the quality reaches the codec";

  const QImage back = readPinned(fine);
  ASSERT_EQ(back.size(), QSize(120, 80));
  const QColor centre = back.pixelColor(60, 40);
  // JPEG is lossy, so the colour may be off by up to 12 per channel.
  EXPECT_NEAR(centre.red(), 250, 12);
  EXPECT_NEAR(centre.blue(), 40, 12);

  EXPECT_EQ(readPinned(encodePng(picture())).size(), QSize(120, 80));
  // Formats and text outside a capture's usual form are written by our encoder too.
  QImage indexed = picture().convertToFormat(QImage::Format_Indexed8);
  indexed.setText("Title", "shot");
  // The palette format must survive; a silent conversion to 32-bit colour would show here.
  EXPECT_EQ(readPinned(encodePng(indexed)).format(), QImage::Format_Indexed8);

  QSet<QString> added = loadedFormatPlugins() - before;
  // The JPEG plugin is the one allowed addition. PNG needs none, as Qt's GUI library reads it
  // itself.
  added.remove(QStringLiteral("libqjpeg.so"));
  EXPECT_TRUE(added.isEmpty()) << added.values().join(' ').toStdString();
}

TEST(ExactCodecTest, SignaturesNameTheirFormat) {
  const struct {
    QByteArray head;
    QByteArray format;
  } cases[] = {
      {QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "png"},
      {QByteArray("\xff\xd8\xff\xe0"), "jpeg"},
      {QByteArray("GIF89a"), "gif"},
      {QByteArray("GIF87a"), "gif"},
      {QByteArray("\x89PNG"), ""},  // cut short
      {QByteArray("BM6"), ""},      // left to Qt's detection
      {QByteArray(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatOfSignature(c.head), c.format) << c.head.toHex().toStdString();
}

TEST(ExactCodecTest, UnknownOrMissingDataKeepsQtDetection) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath(QStringLiteral("p.bmp"));
  ASSERT_TRUE(picture().save(bmp, "bmp"));
  QImageReader known(bmp);
  pinImageFormat(known);
  // No format was recognised, so detection stays on and Qt still reads the bitmap.
  EXPECT_TRUE(known.autoDetectImageFormat());
  EXPECT_EQ(known.read().size(), QSize(120, 80));

  QImageReader missing(dir.filePath(QStringLiteral("none.png")));
  pinImageFormat(missing);
  EXPECT_TRUE(missing.read().isNull());

  // A PNG named as a JPEG is read by its content.
  const QString misnamed = dir.filePath(QStringLiteral("p.jpg"));
  // The file name says JPEG and the bytes say PNG; the pinned format must follow the bytes.
  ASSERT_TRUE(picture().save(misnamed, "png"));
  QImageReader pinned(misnamed);
  pinImageFormat(pinned);
  EXPECT_EQ(pinned.format(), QByteArray("png"));
  EXPECT_EQ(pinned.read().size(), QSize(120, 80));
}

}  // namespace
}  // namespace orvixel
