/*
 * Exports synthetic movies to MP4 and probes the files that come out, along with the errors when
 * no good file can be made. Each test writes its input into a temporary directory of its own, runs
 * exportMP4 and then reads the output back with separate probing code, so the returned FinalMovie
 * is checked against the file itself. The write failure is staged in a child process, because the
 * file size limit it needs would also hit the rest of the test run.
 */
#include "platform/media/MediaModule.h"

#include "tests/support/MediaProbe.h"
#include "tests/support/SyntheticMovie.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvixel {
namespace {

// Root mean square of the first audio track, decoded.
double audioLevel(const QString& path) {
  // Squares are summed over all channels and divided by the number of samples in all channels, so
  // equal channels give the level of one. The samples are read as one float plane per channel, the
  // layout FFmpeg's AAC decoder delivers. A file without audio gives -1, and a track that decodes
  // to nothing gives 0.
  ff::Input input = ff::openInput(path);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return -1;
  ff::Codec decoder = ff::openDecoder(input->streams[index], 1);
  ff::Packet packet = ff::makePacket();
  ff::Frame frame = ff::makeFrame();
  double sum = 0;
  int64_t count = 0;
  auto take = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      for (int ch = 0; ch < frame->ch_layout.nb_channels; ++ch) {
        const auto* s = reinterpret_cast<const float*>(frame->extended_data[ch]);
        for (int i = 0; i < frame->nb_samples; ++i) sum += double(s[i]) * s[i];
        count += frame->nb_samples;
      }
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    take();
  }
  // A null packet drains the decoder; without it the last frames it holds back would be missing
  // from the sum.
  avcodec_send_packet(decoder.get(), nullptr);
  take();
  return count ? std::sqrt(sum / double(count)) : 0;
}

class FinalPassTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
  QTemporaryDir dir_;
};

TEST_F(FinalPassTest, CopiesTheVideoAndMixesEveryAudioTrackIntoOne) {
  struct Case {
    std::vector<double> tones;
    int audioStreams;
  };
  for (const Case& c : {Case{{}, 0}, Case{{440}, 1}, Case{{440, 660}, 1}}) {
    SCOPED_TRACE(c.tones.size());
    test::SyntheticMovie m;
    m.seconds = 3;
    m.toneHz = c.tones;
    m.amplitude = 0.25;
    test::writeSyntheticMovie(path("raw.mov"), m);

    const FinalMovie result = mediaModule().exportMP4(path("raw.mov"), path("out.mp4"));
    EXPECT_EQ(result.width, 320);
    EXPECT_EQ(result.height, 240);
    const auto raw = test::probeMovie(path("raw.mov"));
    const auto out = test::probeMovie(path("out.mp4"));
    EXPECT_DOUBLE_EQ(result.duration, out.duration);
    EXPECT_NEAR(result.duration, 3.0, 0.1);
    ASSERT_EQ(test::countOf(out, AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(test::countOf(out, AVMEDIA_TYPE_AUDIO), c.audioStreams);
    EXPECT_EQ(out.streams[0].digest, raw.streams[0].digest);  // the same bytes
    EXPECT_EQ(out.streams[0].packets, raw.streams[0].packets);
    const QStringList boxes = test::topLevelBoxes(path("out.mp4"));
    // With moov ahead of mdat, a player can start before it has the whole file.
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
    if (c.audioStreams) {
      const auto& audio = out.streams[1];
      EXPECT_EQ(audio.codec, "aac");
      EXPECT_EQ(audio.sampleRate, 48000);
      EXPECT_EQ(audio.channels, 2);
      // Two equal tones of different pitch add up in power.
      const double one = 0.25 / std::sqrt(2.0);
      // A sine of amplitude 0.25 has a level of 0.25 / sqrt(2), about 0.177; two of them give
      // 0.25. The gap of 0.073 is wider than the tolerance, so a mix that lost one track would
      // fail.
      EXPECT_NEAR(audioLevel(path("out.mp4")), one * std::sqrt(double(c.tones.size())), 0.03);
    }
  }
}

TEST_F(FinalPassTest, ReplacesAFileAlreadyAtTheOutput) {
  test::writeSyntheticMovie(path("raw.mov"), {});
  QFile old(path("out.mp4"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // These bytes are no movie, so the probe finds a video stream only if the export put its own
  // content in their place.
  old.write(QByteArray(100000, 'x'));
  old.close();
  mediaModule().exportMP4(path("raw.mov"), path("out.mp4"));
  EXPECT_EQ(test::countOf(test::probeMovie(path("out.mp4")), AVMEDIA_TYPE_VIDEO), 1);
}

TEST_F(FinalPassTest, AMovieWithoutVideoFailsBeforeAnyOutputIsMade) {
  // An audio-only file, written with FFmpeg directly.
  {
    ff::Output output = ff::openOutput(path("audio.m4a"), "mp4");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ff::Codec enc(avcodec_alloc_context3(codec));
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = 48000;
    av_channel_layout_default(&enc->ch_layout, 2);
    enc->time_base = {1, 48000};
    // MP4 keeps the codec's setup in the file header, so the encoder must be told to provide it
    // apart from the packets. It exists only once the encoder is open, which is why the stream's
    // parameters are copied after avcodec_open2.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_GE(avcodec_open2(enc.get(), codec, nullptr), 0);
    AVStream* s = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(s->codecpar, enc.get());
    ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
    av_write_trailer(output.get());
  }
  try {
    mediaModule().exportMP4(path("audio.m4a"), path("out.mp4"));
    FAIL() << "no error";
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaError::Kind::fileReadCorruptFile);
  }
  EXPECT_FALSE(QFile::exists(path("out.mp4")));
}

TEST_F(FinalPassTest, AWriteFailureEndsThePassWithAnError) {
  test::SyntheticMovie m;
  m.seconds = 4;
  m.toneHz = {440};
  test::writeSyntheticMovie(path("raw.mov"), m);
  // In a child whose files may not grow beyond 16 KB: every later write fails.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit on every path. A normal return would go on running tests in a second
  // process and would remove the temporary directory the parent still uses. Its exit code tells
  // the outcomes apart: 0 for the expected error, 1 for no error, 2 for another kind of MediaError
  // and 3 for any other exception.
  if (child == 0) {
    alarm(30);  // a pass that hangs ends the child by the alarm, and the check below fails
    // By default this signal kills a process that writes past its limit. Ignored, it lets the
    // write return an error, which the pass has to report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      mediaModule().exportMP4(path("raw.mov"), path("out.mp4"));
    } catch (const MediaError& e) {
      _exit(e.kind() == MediaError::Kind::fileWriteUnknown ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the pass did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvixel
