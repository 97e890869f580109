#include "platform/media/ffmpeg/FFmpegVideoConverter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// 330 pixels wide: the columns end in a part narrower than the others.
const QSize kSize(330, 240);

QImage scene(const QRegion& boxes, QColor colour) {
  QImage image(kSize, QImage::Format_RGB32);
  image.fill(QColor(30, 60, 90));
  QPainter painter(&image);
  for (const QRect& box : boxes) painter.fillRect(box, colour);
  return image;
}

bool samePlanes(const AVFrame& a, const AVFrame& b) {
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane ? a.height / 2 : a.height, bytes = plane ? a.width / 2 : a.width;
    for (int y = 0; y < rows; ++y)
      if (memcmp(a.data[plane] + y * a.linesize[plane], b.data[plane] + y * b.linesize[plane],
                 size_t(bytes)) != 0)
        return false;
  }
  return true;
}

TEST(VideoConverterTest, AChangedBandGivesTheSameFrameAsAWholeConversion) {
  // Changes far apart (the top and the bottom rows, the left and the right side here) are
  // converted as blocks of their own.
  for (const QRegion& box :
       {QRegion(10, 11, 50, 7), QRegion(0, 0, 330, 3), QRegion(200, 233, 40, 7),
        QRegion(100, 101, 1, 1), QRegion(10, 3, 5, 5) + QRegion(200, 230, 40, 10),
        QRegion(10, 30, 5, 5) + QRegion(10, 33, 5, 40), QRegion(317, 50, 13, 60),
        QRegion(5, 100, 20, 20) + QRegion(290, 100, 30, 20) + QRegion(63, 140, 3, 90),
        QRegion(127, 31, 2, 2)}) {
    SCOPED_TRACE(box.boundingRect().y());
    FFmpegVideoConverter partial(kSize, 1), whole(kSize, 1);
    partial.convert(scene(QRegion(), Qt::black), QRegion());
    const QImage next = scene(box, QColor(250, 120, 10));
    const ff::Frame band = partial.convert(next, box);
    const ff::Frame full = whole.convert(next);
    EXPECT_TRUE(samePlanes(*band, *full));
  }
}

}  // namespace
}  // namespace orvixel
