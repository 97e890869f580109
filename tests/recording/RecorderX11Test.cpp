// The recorder against the test desktop: the X11 stream, PulseAudio's null sink and the final
// pass, checked from the files they leave.

#include "Orvixel/recording/Recorder.h"

#include "Orvixel/capture/CaptureError.h"
#include "platform/audio/AudioCapture.h"
#include "platform/media/MediaModule.h"
#include "platform/screen/ScreenSource.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/RunTask.h"
#include "tests/support/XTestWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <mutex>

namespace orvixel {
namespace {

// Gives 0 when there is no display. The first call also starts the screen source if nothing has
// done so before.
uint32_t firstDisplay() {
  const ShareableContent content = screenSource().content();
  return content.displays.isEmpty() ? 0 : content.displays.first().id;
}

// Plays a 440 Hz tone into the test sink for as long as it lives.
class Tone {
 public:
  Tone() {
    process_.start(QStringLiteral("pacat"),
                   {"--playback", "--device=test_sink", "--format=float32le", "--rate=48000",
                    "--channels=2", "--latency-msec=50"});
    process_.waitForStarted(3000);
    // Two channels of 4-byte floats at 48 kHz for 12 s, longer than the recordings and waits below
    // usually take. Every sample is set in the loop, so the buffer need not be cleared first.
    QByteArray data(48000 * 2 * 4 * 12, Qt::Uninitialized);  // 12 s
    auto* samples = reinterpret_cast<float*>(data.data());
    for (int i = 0; i < 48000 * 12; ++i)
      samples[2 * i] = samples[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 440 * i / 48000.0));
    // QProcess only queues the data here and passes it on while the event loop runs, so a test has
    // to wait through the loop, not by sleeping, for the tone to be heard.
    process_.write(data);
  }
  ~Tone() {
    // The player may still have sound left, so it is killed and not asked to finish. Waiting for
    // its end keeps QProcess from being destroyed with a running child.
    process_.kill();
    process_.waitForFinished(2000);
  }

 private:
  QProcess process_;
};

class RecorderX11Test : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  // Records for the given time and returns the stopped result. `during` is called once the
  // recording runs, so whatever it sets going falls inside the movie. The wait spins the event
  // loop, which timers and windows in this process need to go on.
  std::optional<RecordingResult> record(const RecordingTarget& target, RecordingOptions options,
                                        int milliseconds,
                                        const std::function<void()>& during = {}) {
    Recorder recorder(path("raw.mov"));
    recorder.onStreamError = [this](std::exception_ptr e) { streamError_ = e; };
    test::runTask(recorder.startRecording(target, options));
    if (during) during();
    QTest::qWait(milliseconds);
    return test::runTask(recorder.stop());
  }

  // The point is given as fractions of the picture, from 0 up to but not including 1, so it does
  // not depend on the video size. If there is no frame at that time, the colour is invalid.
  QColor colourAt(const QString& movie, double seconds, QPointF relative) {
    const std::unique_ptr<MovieReader> reader = mediaModule().movieReader(movie);
    const auto image = reader->frameAt(seconds, reader->videoSize());
    if (!image) return {};
    return image->pixelColor(int(relative.x() * image->width()),
                             int(relative.y() * image->height()));
  }

  QTemporaryDir dir_;
  std::exception_ptr streamError_;
};

TEST_F(RecorderX11Test, AnAnimationWithSoundBecomesAPlayableMovieOfTheRecordedLength) {
  auto window = test::showSolid(Qt::blue, QRect(40, 40, 200, 150));
  int step = 0;
  QTimer animation;
  QObject::connect(&animation, &QTimer::timeout, [&] {
    // Each step turns the hue by 29 degrees at full saturation, a clear change from the colour
    // before.
    test::paintSolid(window.get(), QColor::fromHsv((++step * 29) % 360, 255, 255));
  });
  Tone tone;
  RecordingOptions options;
  options.fps = 10;
  options.systemAudio = true;
  options.visibleWindows << uint32_t(window->winId());  // our own window, kept in the picture
  const auto result = record(RecordingTarget::ofArea(firstDisplay(), QRectF(40, 40, 200, 150)),
                             options, 3000, [&] { animation.start(200); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stats.width, 200);
  EXPECT_EQ(result->stats.height, 150);
  // The colour changes every 200 ms and the recorder ticks every 100 ms, so each colour lasts
  // about two ticks. One is allowed for the last, which may be painted too late to be caught.
  EXPECT_GE(result->stats.frames, step - 1);  // every colour the window showed for a tick

  const FinalMovie movie = mediaModule().exportMP4(result->rawPath, path("out.mp4"));
  const auto facts = test::probeMovie(path("out.mp4"));
  EXPECT_EQ(test::countOf(facts, AVMEDIA_TYPE_VIDEO), 1);
  EXPECT_EQ(test::countOf(facts, AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_NEAR(movie.duration, 3.0, 0.25);
  EXPECT_GT(colourAt(path("out.mp4"), 1.0, {0.5, 0.5}).hsvSaturation(), 150);  // the window
  // The tone is in the movie's sound.
  QProcess level;
  // The volumedetect filter reports on the error output, which is why that is read below. A sine
  // of amplitude 0.5 has a mean level of about -9 dB; the limit of -30 leaves room for a silent
  // start.
  level.start("ffmpeg", {"-hide_banner", "-nostats", "-i", path("out.mp4"), "-af", "volumedetect",
                         "-f", "null", "-"});
  level.waitForFinished(20000);
  const QString report = QString::fromUtf8(level.readAllStandardError());
  const QRegularExpressionMatch mean =
      QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(report);
  ASSERT_TRUE(mean.hasMatch()) << report.toStdString();
  EXPECT_GT(mean.captured(1).toDouble(), -30.0) << report.toStdString();  // silence is -91
}

TEST_F(RecorderX11Test, AStillScreenStillGivesTheWholeLengthAndOwnWindowsAreLeftOut) {
  // The screen source keeps other windows' pixels off-screen from the moment it starts, as the
  // program's does from launch. Started after the windows were drawn, it would hold what lay
  // on top of them until they draw again, which under load comes after the recording's start.
  const uint32_t display = firstDisplay();
  // The red window covers the centre of the green one. Only the green one is listed as visible, so
  // the recording must show green where red is on the screen.
  auto backdrop = test::showSolid(Qt::darkGreen, QRect(0, 0, 300, 300));
  auto own = test::showSolid(Qt::red, QRect(100, 100, 100, 100));
  RecordingOptions options;
  options.fps = 10;
  options.systemAudio = false;
  options.visibleWindows << uint32_t(backdrop->winId());
  const auto result =
      record(RecordingTarget::ofArea(display, QRectF(0, 0, 300, 300)), options, 2000);
  ASSERT_TRUE(result);
  EXPECT_LE(result->stats.frames, 3);  // nothing moved
  // Hardly any frame is written, yet the movie has its full length, because the last picture is
  // held until the stop.
  EXPECT_NEAR(test::probeMovie(result->rawPath).duration, 2.0, 0.2);
  // The centre of the area lies inside the red window. Dark green has red 0 and green 128, pure
  // red has 255 and 0, so the two limits tell them apart even after lossy encoding.
  const QColor middle = colourAt(result->rawPath, 0.5, {0.5, 0.5});
  EXPECT_LT(middle.red(), 100) << "our own window was recorded";
  EXPECT_GT(middle.green(), 60);
}

TEST_F(RecorderX11Test, AWindowTargetFollowsTheWindowAndItsClosingEndsTheStream) {
  auto window = test::showSolid(Qt::yellow, QRect(50, 50, 160, 120));
  QGuiApplication::processEvents();
  const uint32_t id = uint32_t(window->winId());
  RecordingOptions options;
  options.fps = 10;
  options.systemAudio = false;
  // The recorder is used directly here and not through record(), as the window has to close and
  // the error has to arrive before the stop.
  Recorder recorder(path("raw.mov"));
  std::exception_ptr error;
  recorder.onStreamError = [&](std::exception_ptr e) { error = e; };
  test::runTask(recorder.startRecording(RecordingTarget::ofWindow(id), options));
  QTest::qWait(500);
  // The move comes about 0.5 s into the recording. A recording tied to the old place on the screen
  // would no longer show this window.
  window->move(300, 200);
  test::paintSolid(window.get(), Qt::cyan);
  QTest::qWait(800);
  window.reset();
  // The error comes through the event loop's time, not at once, so it is waited for, up to 5 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(error); }, 5000));
  EXPECT_THROW(std::rethrow_exception(error), CaptureError);
  // The end of the stream does not throw the recording away: stop() still has to return what was
  // captured until then.
  const auto result = test::runTask(recorder.stop());
  ASSERT_TRUE(result);
  // 1.2 s is after the move and before the closing at about 1.3 s. Yellow has no blue and cyan has
  // full blue, so the blue value shows that the new picture was recorded.
  const QColor last = colourAt(result->rawPath, 1.2, {0.5, 0.5});
  EXPECT_GT(last.blue(), 150);  // cyan after the move: the window's own pixels
  EXPECT_GT(last.green(), 150);
}

TEST_F(RecorderX11Test, SystemSoundArrivesWithRisingMonotonicTimes) {
  Tone tone;
  std::mutex mutex;
  std::vector<int64_t> times;
  double power = 0;
  int64_t count = 0;
  // Block times are compared with the steady clock in nanoseconds, so the start is noted in the
  // same unit.
  const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  auto capture = audioSystem().captureSystemAudio([&](const float* s, int frames, int64_t time) {
    // The handler may run on another thread than the test, so the lists and sums are touched only
    // under this lock.
    std::lock_guard lock(mutex);
    times.push_back(time);
    // `frames` counts pairs of samples, left and right, so there are twice as many floats.
    for (int i = 0; i < frames * 2; ++i) power += double(s[i]) * s[i];
    count += frames * 2;
  });
  ASSERT_TRUE(capture);
  // The monitor gives sound once the sink plays, which takes the player a moment.
  QTest::qWaitFor(
      [&] {
        std::lock_guard lock(mutex);
        return times.size() > 50;
      },
      8000);
  // The capture ends before the lock below is taken. A handler still waiting for the mutex can
  // then finish, and nothing is added while the results are read.
  capture.reset();
  std::lock_guard lock(mutex);
  ASSERT_GT(times.size(), 50u);
  // The first block may hold sound from shortly before the call, so it may be up to one second
  // older than the start.
  EXPECT_GT(times.front(), before - 1'000'000'000);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
  // The tone's level is 0.5 / sqrt(2), about 0.35; the low limit allows for silence before the
  // player got going.
  EXPECT_GT(std::sqrt(power / double(count)), 0.05);  // the tone, not silence
}

TEST_F(RecorderX11Test, TheSoundServerListsInputsButNotMonitors) {
  const auto inputs = audioSystem().microphones();
  ASSERT_FALSE(inputs.isEmpty());
  // PulseAudio also offers each sink's output as a source whose name ends in .monitor. Those play
  // back system sound and must not be offered as microphones.
  for (const AudioDevice& d : inputs) EXPECT_FALSE(d.id.endsWith(".monitor")) << d.id.toStdString();
  EXPECT_TRUE(audioSystem().defaultMicrophone());
}

}  // namespace
}  // namespace orvixel
