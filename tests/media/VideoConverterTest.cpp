#include "platform/media/VideoConverter.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

QImage scene(QRect box, QColor colour) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(30, 60, 90));
  QPainter(&image).fillRect(box, colour);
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
  for (const QRect box :
       {QRect(10, 11, 50, 7), QRect(0, 0, 320, 3), QRect(200, 233, 40, 7), QRect(100, 101, 1, 1)}) {
    SCOPED_TRACE(box.y());
    VideoConverter partial(QSize(320, 240), 1), whole(QSize(320, 240), 1);
    partial.convert(scene(QRect(), Qt::black), QRect());
    const QImage next = scene(box, QColor(250, 120, 10));
    const ff::Frame band = partial.convert(next, box);
    const ff::Frame full = whole.convert(next);
    EXPECT_TRUE(samePlanes(*band, *full));
  }
}

}  // namespace
}  // namespace orvixel
