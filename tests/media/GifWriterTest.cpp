/*
 * Writes short GIFs and reads them back with a probe to check looping, the area each frame covers,
 * and timing. A file counts only once finish() has run; a writer destroyed without it takes its
 * file away.
 */
#include "platform/media/GifWriter.h"
#include "tests/support/GifProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// The default box is empty, with bottom at -1, so the loops do not run. QRect edges are inclusive:
// QRect(10, 5, 8, 4) fills columns 10 to 17 and rows 5 to 8.
QImage picture(QColor background, QRect box = {}, QColor boxColour = Qt::black) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(background);
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) image.setPixelColor(x, y, boxColour);
  return image;
}

TEST(GifWriterTest, LoopsForEverAndCoversOnlyWhatChanged) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.gif");
  GifWriter writer(path, QSize(64, 48));
  writer.addFrame(picture(Qt::white), 0.1);
  writer.addFrame(picture(Qt::white, QRect(10, 5, 8, 4)), 0.1);
  writer.addFrame(picture(Qt::white, QRect(10, 5, 8, 4)), 0.1);
  writer.finish();

  const auto gif = test::probeGif(path);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->loopCount, 0);
  ASSERT_EQ(gif->rects.size(), 3u);
  EXPECT_EQ(gif->rects[0], QRect(0, 0, 64, 48));
  EXPECT_EQ(gif->rects[1], QRect(10, 5, 8, 4));
  // An unchanged picture still becomes a frame, cut down to a single pixel.
  EXPECT_EQ(gif->rects[2].width() * gif->rects[2].height(), 1);  // nothing changed
}

TEST(GifWriterTest, DelaysFollowTheSumOfTheAskedDelaysWithATwoHundredthsFloor) {
  struct Case {
    double delay;
    int frames;
    int total;
  };
  // Totals are in hundredths of a second. 15 frames of 1/15 s must sum to 100, while rounding each
  // to 7 would give 105. At 1/60 s the sum would be 10, but the floor of 2 per frame makes it 12.
  for (const Case c : {Case{1.0 / 15, 15, 100}, Case{1.0 / 60, 6, 12}, Case{4.0, 1, 400}}) {
    SCOPED_TRACE(c.delay);
    QTemporaryDir dir;
    const QString path = dir.filePath("d.gif");
    GifWriter writer(path, QSize(64, 48));
    for (int k = 0; k < c.frames; ++k)
      writer.addFrame(picture(QColor::fromHsv(k * 20, 255, 255)), c.delay);
    writer.finish();
    const auto gif = test::probeGif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->totalDelay(), c.total);
    for (int d : gif->delays) EXPECT_GE(d, 2);
  }
}

TEST(GifWriterTest, AnUnfinishedFileIsRemoved) {
  QTemporaryDir dir;
  const QString path = dir.filePath("u.gif");
  {
    // The inner scope destroys the writer without finish().
    GifWriter writer(path, QSize(64, 48));
    writer.addFrame(picture(Qt::white), 0.1);
  }
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace orvixel
