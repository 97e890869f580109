/*
 * Encodes pictures with encodePng, reads them back through Qt's PNG reader and compares every
 * pixel, then checks that a resolution written to a file can be read again. No controller or
 * fixture is involved.
 */
#include "Orvixel/capture/PngEncoder.h"
#include "Orvixel/library/FileNames.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace orvixel {
namespace {

// The fixed seed gives the same picture on each run, so a failure can be repeated. Red is random
// while green and blue are regular ramps, and alpha varies unless the format has none.
QImage noisy(QSize size, QImage::Format format) {
  QImage image(size, format);
  QRandomGenerator random(3);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixelColor(x, y,
                          QColor(int(random.bounded(256)), (x * 7) & 255, (y * 5) & 255,
                                 format == QImage::Format_RGB32 ? 255 : (x + y) & 255));
  return image;
}

TEST(PngEncoder, EveryReaderGetsBackTheSamePixels) {
  struct Case {
    QSize size;
    QImage::Format format;
  };
  const Case cases[] = {{{1, 1}, QImage::Format_RGB32},
                        {{333, 517}, QImage::Format_RGB32},  // several stripes, odd widths
                        {{64, 300}, QImage::Format_ARGB32},
                        {{200, 129}, QImage::Format_ARGB32_Premultiplied}};
  for (const Case& c : cases) {
    const QImage source = noisy(c.size, c.format);
    QByteArray png = encodePng(source);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(decoded.size(), c.size);
    EXPECT_EQ(decoded.hasAlphaChannel(), source.hasAlphaChannel());
    // QImage compares unequal when the formats differ, and the reader picks its own. Both sides
    // are therefore converted to one format, with alpha kept where the source has it.
    const QImage::Format compare =
        source.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    EXPECT_EQ(decoded.convertToFormat(compare), source.convertToFormat(compare))
        << c.size.width() << "x" << c.size.height();
  }
  // A picture without pixels gives no bytes at all, not a PNG with an empty body.
  EXPECT_TRUE(encodePng(QImage()).isEmpty());
}

TEST(PngEncoder, WritesTheResolution) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encodePng(noisy({10, 10}, QImage::Format_RGB32), 144));
  // Closing writes out buffered bytes, so the path can be read by the next call.
  file.close();
  EXPECT_EQ(storedHorizontalDpi(path), 144);
}

}  // namespace
}  // namespace orvixel
