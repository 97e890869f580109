/*
 * Judges the encoder by what Qt's reader makes of its output, not by the bytes themselves. The
 * same source image goes through `encodePng` and through Qt's writer, both results are read back
 * by Qt, and the two images must match. Expected values therefore follow Qt's own choices of
 * stored format for a wide range of pixel formats. Text, resolution and the null image are also
 * checked against fixed values.
 */
#include "platform/imageio/PngEncoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cmath>

namespace orvixel {
namespace {

QImage noisy(QSize size, QImage::Format format) {
  QImage image(size, QImage::Format_ARGB32);
  // A fixed seed keeps the pixels the same from run to run. Alpha varies too, so formats that drop
  // or premultiply it are put to use.
  QRandomGenerator random(3);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y,
                     qRgba(int(random.bounded(256)), (x * 7) & 255, (y * 5) & 255, (x + y) & 255));
  return image.convertToFormat(format);
}

QImage decoded(QByteArray png) {
  QBuffer buffer(&png);
  QImageReader reader(&buffer, "png");
  QImage image = reader.read();
  // The reader's own message goes into the failure, since a null image doesn't tell why decoding
  // failed.
  EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
  return image;
}

QByteArray writtenByQt(QImage image, double dotsPerInch) {
  // PNG stores dots per metre as a whole number, so the value is rounded: 72 dpi is 2834.6 and
  // becomes 2835. `image` is a copy, so setting it leaves the caller's resolution alone.
  const int perMeter = int(std::lround(dotsPerInch / 0.0254));
  image.setDotsPerMeterX(perMeter);
  image.setDotsPerMeterY(perMeter);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return png;
}

// Whatever reads the file back must see what Qt's own writer would have stored: the same
// pixels in the same decoded format, alpha, colour space and resolution.
void expectReadsLikeQt(const QImage& source, double dotsPerInch) {
  const QImage ours = decoded(encodePng(source, dotsPerInch));
  const QImage qts = decoded(writtenByQt(source, dotsPerInch));
  // Compared with the source and not with Qt's file, and fatal, because the checks below mean
  // little for an image of another size.
  ASSERT_EQ(ours.size(), source.size());
  EXPECT_EQ(ours.format(), qts.format());
  EXPECT_EQ(ours.hasAlphaChannel(), qts.hasAlphaChannel());
  EXPECT_EQ(ours, qts);
  EXPECT_EQ(ours.colorSpace(), qts.colorSpace());
  EXPECT_EQ(ours.dotsPerMeterX(), qts.dotsPerMeterX());
  EXPECT_EQ(ours.dotsPerMeterY(), qts.dotsPerMeterY());
}

TEST(PngEncoder, ReadsBackAsQtsWriterWouldHaveStoredIt) {
  // Widths 1 and 333 aren't multiples of 8, so rows of the one-bit formats end inside a byte. The
  // other sizes are very wide, very tall or middling.
  const QSize sizes[] = {{1, 1}, {333, 517}, {2049, 3}, {3, 1500}, {200, 129}};
  const QImage::Format formats[] = {QImage::Format_RGB32,
                                    QImage::Format_ARGB32,
                                    QImage::Format_ARGB32_Premultiplied,
                                    QImage::Format_RGB888,
                                    QImage::Format_RGBA8888_Premultiplied,
                                    QImage::Format_ARGB4444_Premultiplied,
                                    QImage::Format_RGB30,
                                    QImage::Format_Alpha8,
                                    QImage::Format_Grayscale8,
                                    QImage::Format_Grayscale16,
                                    QImage::Format_Mono,
                                    QImage::Format_MonoLSB,
                                    QImage::Format_Indexed8,
                                    QImage::Format_RGBA64,
                                    QImage::Format_RGBA64_Premultiplied,
                                    QImage::Format_RGBX64,
                                    QImage::Format_RGBX32FPx4,
                                    QImage::Format_RGBA16FPx4};
  // Five sizes and 18 formats give 90 combinations; the trace names the one that failed.
  for (QSize size : sizes)
    for (QImage::Format format : formats) {
      SCOPED_TRACE(testing::Message()
                   << size.width() << "x" << size.height() << " format " << int(format));
      expectReadsLikeQt(noisy(size, format), 72);
    }
}

TEST(PngEncoder, KeepsColourSpaceResolutionAndText) {
  for (const QColorSpace& space :
       {QColorSpace(QColorSpace::SRgb), QColorSpace(QColorSpace::DisplayP3)}) {
    QImage image = noisy({70, 90}, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(space);
    expectReadsLikeQt(image, 144);
  }
  QImage titled = noisy({10, 10}, QImage::Format_RGB32);
  titled.setText("Title", "shot");
  titled.setText("Comment", QString(60, QLatin1Char('x')));
  // These letters go beyond Latin-1, the limit of PNG's plain text chunk, so this entry needs a
  // chunk that holds UTF-8.
  titled.setText("Author", QStringLiteral("Zoë Ångström — 東京"));
  const QImage back = decoded(encodePng(titled));
  for (const QString& key : titled.textKeys())
    EXPECT_EQ(back.text(key), titled.text(key)) << key.toStdString();

  // An indexed image whose table is the grey ramp is stored as grey, as Qt's writer does.
  QImage ramp = noisy({33, 7}, QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8);
  QList<QRgb> greys;
  for (int i = 0; i < 256; ++i) greys << qRgb(i, i, i);
  // Replacing the table leaves the pixel indices as they are. With entry i set to grey i, an index
  // is its own grey value.
  ramp.setColorTable(greys);
  expectReadsLikeQt(ramp, 72);

  // Screens at scale 2 are stored as 144 dpi, and whole dots per metre survive the round trip.
  const QImage retina = decoded(encodePng(noisy({4, 4}, QImage::Format_RGB32), 144));
  // 144 / 0.0254 is 5669.29, stored as 5669; going back gives 143.99, which rounds to 144 again.
  EXPECT_EQ(retina.dotsPerMeterX(), 5669);
  EXPECT_EQ(retina.dotsPerMeterY(), 5669);
  EXPECT_EQ(std::lround(retina.dotsPerMeterX() * 0.0254), 144);
}

TEST(PngEncoder, NullImageGivesNothing) {
  // No image means an empty array, which a caller can tell from a file.
  EXPECT_TRUE(encodePng(QImage()).isEmpty());
}

}  // namespace
}  // namespace orvixel
