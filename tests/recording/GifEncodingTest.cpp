/*
 * Encodes synthetic movies as GIFs and takes poster pictures from them, then checks frame counts,
 * delays, sizes and colours in the files written. The fixture writes the source movie, the call
 * under test turns it into a file in the same temporary directory, and a probe or QImage reads
 * that back.
 */
#include "Orvixel/recording/GifEncoding.h"

#include "platform/media/MediaError.h"
#include "tests/support/GifProbe.h"
#include "tests/support/SyntheticMovie.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

class GifEncodingTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  // Every call writes the same file, so the path it returns stands for the latest movie only.
  QString movie(test::SyntheticMovie m) {
    const QString file = path("movie.mov");
    test::writeSyntheticMovie(file, m);
    return file;
  }

  QTemporaryDir dir_;
};

TEST_F(GifEncodingTest, SamplesAtTheFrameRateUpToTheLimitAndMergesStillRuns) {
  struct Case {
    const char* name;
    double seconds;
    bool still;
    int fps;
    double limit;
    bool optimize;
    size_t frames;
    int firstDelay;
    int totalDelay;
  };
  // Delays are in hundredths of a second. At 15 fps a frame lasts 6.67, so the first delay is 7,
  // but 150 frames must total 1000 and not 150 * 7 = 1050: the rounding may not add up. At 60 fps
  // a frame would last 1.67; each gets 2 instead, and one second of movie plays for 120.
  const Case cases[] = {
      {"10 s at 15 fps", 10, false, 15, 60, true, 150, 7, 1000},
      {"limit cuts", 3, false, 15, 1, false, 15, 7, 100},
      {"still merged", 4, true, 10, 60, true, 1, 400, 400},
      {"still kept", 4, true, 10, 60, false, 40, 10, 400},
      {"60 fps floors", 1, false, 60, 60, false, 60, 2, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SyntheticMovie m;
    m.width = 160;
    m.height = 120;
    // The source has at least as many pictures per second as are sampled, so a moving case has no
    // repeats that could be merged.
    m.fps = c.fps == 60 ? 60 : 30;
    m.seconds = c.seconds;
    if (c.still) m.colour = [](int) { return QColor(Qt::darkCyan); };
    const QString source = movie(m);
    encodeGIF(source, path("out.gif"), c.fps, 800, c.limit, c.optimize);
    const auto gif = test::probeGif(path("out.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->loopCount, 0);
    EXPECT_EQ(gif->delays.size(), c.frames);
    EXPECT_EQ(gif->delays.front(), c.firstDelay);
    EXPECT_EQ(gif->totalDelay(), c.totalDelay);
  }
}

TEST_F(GifEncodingTest, FramesFitTheWidthAndAreNeverEnlarged) {
  struct Case {
    int width, height, gifWidth;
    QSize expected;
  };
  // 1728x1080 at width 800 gives a height of 1080 * 800 / 1728 = 500. For 200x1000 the width alone
  // would allow 100x500; the expected 80x400 shows that the height is bounded too, with the
  // proportions kept.
  for (const Case& c :
       {Case{1728, 1080, 800, QSize(800, 500)}, Case{320, 240, 800, QSize(320, 240)},
        Case{200, 1000, 100, QSize(80, 400)}}) {
    SCOPED_TRACE(c.width);
    test::SyntheticMovie m;
    m.width = c.width;
    m.height = c.height;
    m.seconds = 0.3;
    encodeGIF(movie(m), path("size.gif"), 10, c.gifWidth, 60, true);
    const auto gif = test::probeGif(path("size.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(QSize(gif->width, gif->height), c.expected);
  }
}

TEST_F(GifEncodingTest, NoFrameMeansAnErrorAndNoFile) {
  const QString source = movie({});
  for (double limit : {0.0, -1.0}) {
    try {
      encodeGIF(source, path("none.gif"), 15, 800, limit, true);
      FAIL() << "no error";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), MediaError::Kind::fileWriteUnknown);
    }
    EXPECT_FALSE(QFile::exists(path("none.gif")));
  }
}

TEST_F(GifEncodingTest, FramesThatDifferOnlyInFineDetailAreMerged) {
  test::SyntheticMovie m;
  m.seconds = 1;
  // Neighbouring pictures differ by one step of red, so all samples of the second must end up in a
  // single GIF frame.
  m.colour = [](int k) { return k % 2 ? QColor(200, 200, 200) : QColor(201, 200, 200); };
  encodeGIF(movie(m), path("fine.gif"), 10, 800, 60, true);
  const auto gif = test::probeGif(path("fine.gif"));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->delays.size(), 1u);
}

TEST_F(GifEncodingTest, PosterIsTakenAtHalfTheDurationAtMostOneSecondAndFitsIn1280) {
  struct Case {
    double seconds;
    int width, height;
    int frame;  // at 10 fps
    QSize size;
  };
  // One second of movie puts the poster at 0.5 s, frame 5. Ten seconds would put it at 5 s, but
  // the cap of 1 s makes it frame 10.
  for (const Case& c :
       {Case{1, 320, 240, 5, QSize(320, 240)}, Case{10, 320, 240, 10, QSize(320, 240)},
        Case{1, 3840, 2160, 5, QSize(1280, 720)}}) {
    SCOPED_TRACE(c.seconds);
    test::SyntheticMovie m;
    m.width = c.width;
    m.height = c.height;
    m.seconds = c.seconds;
    const QImage poster = posterFrame(movie(m), path("poster.jpg"));
    EXPECT_EQ(poster.size(), c.size);
    const QImage written(path("poster.jpg"));
    EXPECT_EQ(written.size(), c.size);
    const int hue = poster.pixelColor(poster.width() / 2, poster.height() / 2).hsvHue();
    // The colour depends on the frame's index, so the hue at the centre tells which frame was
    // taken.
    EXPECT_NEAR(hue, m.colour(c.frame).hsvHue(), 12);
  }
}

}  // namespace
}  // namespace orvixel
