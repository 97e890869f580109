#include "platform/media/ffmpeg/FFmpegVideoConverter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

QImage scene(const QRegion& boxes, QColor colour) {
  QImage image(320, 240, QImage::Format_RGB32);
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
  // Changes far apart (the top and the bottom rows here) are converted as bands of their own.
  for (const QRegion& box :
       {QRegion(10, 11, 50, 7), QRegion(0, 0, 320, 3), QRegion(200, 233, 40, 7),
        QRegion(100, 101, 1, 1), QRegion(10, 3, 5, 5) + QRegion(200, 230, 40, 10),
        QRegion(10, 30, 5, 5) + QRegion(10, 33, 5, 40)}) {
    SCOPED_TRACE(box.boundingRect().y());
    FFmpegVideoConverter partial(QSize(320, 240), 1), whole(QSize(320, 240), 1);
    partial.convert(scene(QRegion(), Qt::black), QRegion());
    const QImage next = scene(box, QColor(250, 120, 10));
    const ff::Frame band = partial.convert(next, box);
    const ff::Frame full = whole.convert(next);
    EXPECT_TRUE(samePlanes(*band, *full));
  }
}

}  // namespace
}  // namespace orvixel
