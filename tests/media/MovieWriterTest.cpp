/*
 * Encodes small movies and probes the resulting files for tracks, durations, key frames and
 * surviving fragments. Pictures pass from a QImage through the converter to the writer, each with
 * its own timestamp, and finish() takes the end time of the movie. One test lets a child process
 * end without finishing, to see what can still be read.
 */
#include "platform/media/ffmpeg/FFmpegMovieWriter.h"
#include "platform/media/ffmpeg/FFmpegVideoConverter.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SyntheticMovie.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace orvixel {
namespace {

// Timestamps given to the writer are in nanoseconds.
constexpr int64_t kSecond = 1000000000;

class MovieWriterTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  // Width and height must match the pictures from frameOf and the size given to converter_.
  MovieSettings small(int audioTracks = 0) const {
    MovieSettings s;
    s.width = 160;
    s.height = 120;
    s.fps = 10;
    s.videoBitRate = 160 * 120 * 20 * 0.04;
    s.audioTracks = audioTracks;
    s.preset = "ultrafast";
    return s;
  }

  // The caller owns the returned frame. In appendVideo(*frameOf(...), t) the temporary lives until
  // that call returns.
  ff::Frame frameOf(QColor colour) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    return converter_.convert(image);
  }

  QTemporaryDir dir_;
  FFmpegVideoConverter converter_{QSize(160, 120), 1};
};

TEST_F(MovieWriterTest, TracksComeInOrderWithTheirFormats) {
  test::SyntheticMovie m;
  // One entry per audio track, so with the video there are three streams.
  m.toneHz = {440, 0};
  test::writeSyntheticMovie(path("raw.mov"), m);

  const auto facts = test::probeMovie(path("raw.mov"));
  ASSERT_EQ(facts.streams.size(), 3u);
  EXPECT_EQ(facts.streams[0].codec, "h264");
  EXPECT_EQ(facts.streams[0].profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(facts.streams[0].width, 320);
  EXPECT_EQ(facts.streams[0].height, 240);
  for (int i : {1, 2}) {
    EXPECT_EQ(facts.streams[size_t(i)].codec, "aac");
    EXPECT_EQ(facts.streams[size_t(i)].sampleRate, 48000);
    EXPECT_EQ(facts.streams[size_t(i)].channels, 2);
  }
  EXPECT_NEAR(facts.duration, 2.0, 0.05);
}

TEST_F(MovieWriterTest, TheLastPictureLastsUntilTheEnd) {
  FFmpegMovieWriter writer(path("still.mov"), small());
  ASSERT_TRUE(writer.appendVideo(*frameOf(Qt::red), 0));
  // A lone picture at 10 fps would last a tenth of a second; the end time has to stretch it to
  // ten.
  ASSERT_TRUE(writer.finish(10 * kSecond));
  EXPECT_NEAR(test::probeMovie(path("still.mov")).duration, 10.0, 0.1);
}

TEST_F(MovieWriterTest, KeyFramesAreAtMostTwoSecondsApartWhenFramesAreSparse) {
  FFmpegMovieWriter writer(path("sparse.mov"), small());
  // Pictures come every half second although the settings say 10 fps. A limit of 20 frames would
  // then span 10 seconds, so the two-second limit has to follow timestamps.
  for (int k = 0; k < 16; ++k)
    ASSERT_TRUE(writer.appendVideo(*frameOf(QColor::fromHsv(k * 20, 255, 255)), k * kSecond / 2));
  ASSERT_TRUE(writer.finish(8 * kSecond));
  const auto keys = test::probeMovie(path("sparse.mov")).streams[0].keyTimes;
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 0.0);
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], 2.0 + 1e-6);
  EXPECT_GE(8.0 - keys.back(), 0.0);
}

TEST_F(MovieWriterTest, RefusesFramesThatDoNotMoveForward) {
  FFmpegMovieWriter writer(path("order.mov"), small());
  EXPECT_TRUE(writer.appendVideo(*frameOf(Qt::red), kSecond));
  // An equal time is refused as well as an earlier one, and refused frames are not counted.
  EXPECT_FALSE(writer.appendVideo(*frameOf(Qt::green), kSecond));
  EXPECT_FALSE(writer.appendVideo(*frameOf(Qt::blue), kSecond / 2));
  EXPECT_EQ(writer.videoFrames(), 1);
}

TEST_F(MovieWriterTest, AudioGapsBecomeSilenceSoLaterSoundKeepsItsTime) {
  FFmpegMovieWriter writer(path("gap.mov"), small(1));
  // One second of sound: 48000 samples for each of two interleaved channels. The calls below pass
  // 48000, the count per channel.
  std::vector<float> tone(48000 * 2, 0.25f);
  ASSERT_TRUE(writer.appendVideo(*frameOf(Qt::red), 0));
  ASSERT_TRUE(writer.appendAudio(0, tone.data(), 48000, 0));
  ASSERT_TRUE(writer.appendAudio(0, tone.data(), 48000, 3 * kSecond));
  ASSERT_TRUE(writer.finish(4 * kSecond));
  ff::Input input = ff::openInput(path("gap.mov"));
  const AVStream* audio = input->streams[1];
  // Sound covers seconds 0 to 1 and 3 to 4. Without silence in between, the track would last 2
  // seconds instead of 4.
  EXPECT_NEAR(double(audio->duration) * av_q2d(audio->time_base), 4.0, 0.05);
}

TEST_F(MovieWriterTest, CancelRemovesTheFile) {
  FFmpegMovieWriter writer(path("cancel.mov"), small());
  writer.appendVideo(*frameOf(Qt::red), 0);
  writer.cancel();
  EXPECT_FALSE(QFile::exists(path("cancel.mov")));
}

TEST_F(MovieWriterTest, AProcessEndingMidRecordingLeavesItsFragmentsReadable) {
  const QString file = path("cut.mov");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    test::SyntheticMovie m;
    m.width = 160;
    m.height = 120;
    m.seconds = 25;
    m.toneHz = {440};
    // Leaves the movie unfinished, so only what was already written out can be read.
    m.finish = false;
    test::writeSyntheticMovie(file, m);
    // _exit also skips destructors and the rest of the test run in the child; otherwise the
    // child's copy of the fixture would delete the folder the parent reads.
    _exit(0);  // no trailer, as when the process is killed
  }
  int status = 0;
  // The file is probed only after the child has ended and can no longer write to it.
  waitpid(child, &status, 0);
  const auto facts = test::probeMovie(file);
  ASSERT_EQ(facts.streams.size(), 2u);
  // The limits are below the 25 seconds written because the last, incomplete fragment may be lost.
  EXPECT_GE(facts.streams[0].packets, 190);
  EXPECT_GE(facts.duration, 19.0);
}

}  // namespace
}  // namespace orvixel
