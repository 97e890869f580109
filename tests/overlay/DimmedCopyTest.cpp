#include "Orvixel/overlay/DimmedCopy.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace orvixel::overlay;

namespace {

// Random pixels valid in `format`: premultiplied ones keep every channel at most their alpha.
QImage noise(QSize size, QImage::Format format) {
  QImage image(size, format);
  QRandomGenerator random(7);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const quint32 a = format == QImage::Format_RGB32 ? 255 : random.bounded(256);
      auto channel = [&] { return a == 0 ? 0u : random.bounded(a + 1); };
      row[x] = qRgba(channel(), channel(), channel(), a);
    }
  }
  return image;
}

}  // namespace

// Whatever the format, size (narrow rows take the per-pixel tail, wide and tall ones the bands on
// helper threads) or part of the source, the pass gives exactly what a copy and QPainter's blend
// give, and leaves the rest of the target alone.
TEST(DimmedCopy, MatchesACopyFollowedByQPaintersBlend) {
  struct Case {
    QImage::Format format;
    QSize size;
    QRect part;
    int alpha;
  };
  const Case cases[] = {
      {QImage::Format_RGB32, {1, 1}, {0, 0, 1, 1}, 89},
      {QImage::Format_RGB32, {7, 3}, {1, 1, 5, 2}, 89},
      {QImage::Format_ARGB32_Premultiplied, {13, 5}, {0, 0, 13, 5}, 89},
      {QImage::Format_RGB32, {1920, 700}, {3, 2, 1901, 690}, 89},
      {QImage::Format_ARGB32_Premultiplied, {1031, 1200}, {0, 0, 1031, 1200}, 200},
      {QImage::Format_RGB32, {64, 64}, {0, 0, 64, 64}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " format "
                                    << int(c.format) << " alpha " << c.alpha);
    const QImage source = noise(c.size, c.format);
    const QPoint to(5, 3);
    QImage expected(c.size + QSize(10, 6), c.format);
    expected.fill(QColor(30, 60, 90));
    QImage actual = expected.copy();
    {
      QPainter p(&expected);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(to, source, c.part);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      p.fillRect(QRect(to, c.part.size()), QColor(0, 0, 0, c.alpha));
    }
    drawDimmed(actual, to, source, c.part, c.alpha);
    EXPECT_TRUE(actual == expected);
  }
}
