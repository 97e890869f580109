/*
 * Runs the recorder on scripted sources and checks the movie, the statistics and the pointer track
 * it leaves. The fixture swaps in a fake screen and fake permissions, and make() hands the
 * recorder a stream, audio, click and clock source that the test drives by hand. A test starts the
 * recording, feeds frames, sounds and clicks with explicit times, moves now_ before each pause,
 * resume or stop, and then reads the result. Movie time begins at the first complete picture and
 * leaves out pauses, which is what most of the expected numbers follow from.
 */
#include "Orvixel/recording/Recorder.h"

#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/recording/PointerTrack.h"
#include "platform/permissions/Permissions.h"
#include "platform/screen/FakeScreenSource.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/RunTask.h"
#include "tests/support/ScriptedRecorderSources.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace orvixel {
namespace {

// Times are in nanoseconds, so one millisecond is 1'000'000.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr uint32_t kDisplay = 7;

using test::ScriptedAudio;
using test::ScriptedStream;

// Counts the monitors alive at the moment, so that a test can tell whether the recorder has let go
// of the one it was given.
struct CountedMonitor : ClickMonitor {
  explicit CountedMonitor(std::atomic<int>& live) : live(live) { ++live; }
  ~CountedMonitor() override { --live; }
  std::atomic<int>& live;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_unique<FakeScreenSource>();
    ShareableContent content;
    // At scale 1 the display's 320x240 points are also the video's size in pixels, the size of the
    // pictures frame() makes.
    content.displays << DisplayInfo{kDisplay, QStringLiteral("test"), QRect(0, 0, 320, 240), 1.0};
    source->setContent(content);
    previousSource_ = setScreenSource(std::move(source));
    auto permissions = std::make_unique<FakePermissions>();
    // Ownership goes to setPermissions; this pointer is kept to change the grants and is valid
    // only until TearDown puts the previous object back.
    permissions_ = permissions.get();
    previousPermissions_ = setPermissions(std::move(permissions));
  }
  void TearDown() override {
    // The recorder goes first, while the fakes it was started with are still installed.
    recorder_.reset();
    setScreenSource(std::move(previousSource_));
    setPermissions(std::move(previousPermissions_));
  }

  // The sources point back into the fixture: the clock reads now_, the click handler is stored for
  // the test to call, and the stream shares sink_, through which frame() delivers. A recording
  // must therefore have been started before frame() or clicks_ is used. With streamFails set, the
  // scripted stream makes the start fail.
  Recorder& make(bool streamFails = false) {
    Recorder::Sources sources;
    sources.stream = [this, streamFails] {
      return std::make_unique<ScriptedStream>(sink_, streamFails);
    };
    sources.audio = &audio_;
    sources.clicks = [this](ClickMonitor::Handler h) {
      clicks_ = std::move(h);
      return std::make_unique<CountedMonitor>(liveMonitors_);
    };
    // Global points have y going up, so on a display 240 points high this is 10 points below the
    // top edge.
    sources.mouseLocation = [] { return QPointF(10, 230); };
    sources.now = [this] { return now_.load(); };
    recorder_ = std::make_unique<Recorder>(dir_.filePath("raw.mov"), std::move(sources));
    return *recorder_;
  }

  RecordingOptions options() const {
    RecordingOptions o;
    o.fps = 10;
    o.systemAudio = true;
    return o;
  }

  void frame(int64_t at, FrameStatus status = FrameStatus::complete) {
    StreamFrame f;
    f.time = at;
    f.status = status;
    if (status == FrameStatus::complete) {
      f.image = QImage(320, 240, QImage::Format_RGB32);
      // The hue moves 10 degrees per 100 ms, so successive pictures differ: at 100 s it is 10000 %
      // 360 = 280, one tick later 290. An idle frame carries no picture.
      f.image.fill(QColor::fromHsv(int(at / kMs / 10) % 360, 255, 255));
    }
    (*sink_)(std::move(f));
    recorder_->waitUntilIdle();  // as the stream's interval would
  }

  void sound(int64_t at, int frames = 4800) {
    // Stereo samples are interleaved, hence two floats per frame. The default of 4800 frames fills
    // the 100 ms between two ticks at 48 kHz.
    std::vector<float> samples(size_t(frames) * 2, 0.25f);
    audio_.system(samples.data(), frames, at);
  }

  std::optional<RecordingResult> stop() { return test::runTask(recorder_->stop()); }

  QTemporaryDir dir_;
  std::shared_ptr<ScreenStream::FrameHandler> sink_ =
      std::make_shared<ScreenStream::FrameHandler>();
  ScriptedAudio audio_;
  ClickMonitor::Handler clicks_;
  std::atomic<int> liveMonitors_{0};
  std::atomic<int64_t> now_{100 * kSecond};
  FakePermissions* permissions_ = nullptr;
  std::unique_ptr<ScreenSource> previousSource_;
  std::unique_ptr<Permissions> previousPermissions_;
  std::unique_ptr<Recorder> recorder_;
};

TEST(RecordingVideoSizeTest, RoundsCapsAndEvensTheSize) {
  struct Case {
    QSizeF points;
    double scale;
    bool cap;
    QSize expected;
  };
  // Sizes are scaled to pixels, shrunk to the cap if asked, and made even. 1440x900 at scale 2 is
  // 2880x1800 and shrinks by 0.6 to 1728x1080. 50.5 rounds to 51 and then drops to 50. The cap
  // turns with the picture: 1000x3000 is held to 1920 in height and becomes 640x1920.
  const Case cases[] = {
      {{1440, 900}, 2, true, {1728, 1080}}, {{1440, 900}, 1, true, {1440, 900}},
      {{101.5, 50.5}, 1, false, {102, 50}}, {{1680, 1050}, 2, true, {1728, 1080}},
      {{1512, 982}, 2, true, {1662, 1080}}, {{2560, 1440}, 2, true, {1920, 1080}},
      {{1000, 3000}, 1, true, {640, 1920}}, {{3840, 2160}, 1, false, {3840, 2160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2@%3")
                     .arg(c.points.width())
                     .arg(c.points.height())
                     .arg(c.scale)
                     .toStdString());
    EXPECT_EQ(recordingVideoSize(c.points, c.scale, c.cap), c.expected);
  }
  // A width of 1 has no even size above zero to go down to, so it is refused.
  EXPECT_THROW(recordingVideoSize({1, 40}, 1, false), CaptureError);
  // 15 and 20 fps get the same bit rate, so a slow recording is not starved of bits. At 60 fps it
  // grows with the frames: 1000 * 500 * 60 * 0.04 = 1,200,000.
  EXPECT_EQ(recordingBitRate({1000, 500}, 15), recordingBitRate({1000, 500}, 20));
  EXPECT_EQ(recordingBitRate({1000, 500}, 60), int64_t(1000 * 500 * 60 * 0.04));
}

TEST_F(RecorderTest, StartFailuresNameTheirCause) {
  struct Case {
    const char* name;
    RecordingTarget target;
    bool denied;
    CaptureError::Kind kind;
  };
  const Case cases[] = {
      {"no access", RecordingTarget::ofDisplay(kDisplay), true,
       CaptureError::Kind::permissionMissing},
      {"no display", RecordingTarget::ofDisplay(99), false, CaptureError::Kind::displayNotFound},
      {"no window", RecordingTarget::ofWindow(4242), false, CaptureError::Kind::windowNotFound},
      {"too small", RecordingTarget::ofArea(kDisplay, QRectF(0, 0, 1, 40)), false,
       CaptureError::Kind::displayNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every round, since the first case takes the permission away. That case names a
    // display that exists, which leaves the permission as the only cause.
    permissions_->setGranted(Permission::ScreenRecording, !c.denied);
    Recorder& recorder = make();
    try {
      test::runTask(recorder.startRecording(c.target, options()));
      ADD_FAILURE() << "started";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
    EXPECT_FALSE(QFile::exists(recorder.rawPath()));
  }
}

TEST_F(RecorderTest, AFailedStartUndoesWhatItSetUp) {
  Recorder& recorder = make(/*streamFails=*/true);
  // The stream's own ScreenError must reach the caller, and by then the click monitor and the raw
  // file must be gone.
  EXPECT_THROW(
      test::runTask(recorder.startRecording(RecordingTarget::ofDisplay(kDisplay), options())),
      ScreenError);
  EXPECT_EQ(liveMonitors_.load(), 0);
  EXPECT_FALSE(QFile::exists(recorder.rawPath()));
}

TEST_F(RecorderTest, OnlyChangedFramesAreWrittenAndThePauseLeavesNoGap) {
  Recorder& recorder = make();
  const RecordingStats started =
      test::runTask(recorder.startRecording(RecordingTarget::ofDisplay(kDisplay), options()));
  EXPECT_EQ(started, (RecordingStats{0, 0, 320, 240}));
  const int64_t t0 = 100 * kSecond;
  sound(t0 - 500 * kMs);          // before the first picture: dropped
  for (int k = 0; k < 20; ++k) {  // 2 s, every other tick idle
    frame(t0 + k * 100 * kMs, k % 2 ? FrameStatus::idle : FrameStatus::complete);
    sound(t0 + k * 100 * kMs);
  }
  // pause() and resume() take the time from the clock, so it has to be moved before each call. The
  // pause runs from 2 s to 5 s. What counts for a frame is when it was taken: the one from 4.9 s
  // arrives after the resume and is still left out.
  now_ = t0 + 2 * kSecond;
  recorder.pause();
  now_ = t0 + 5 * kSecond;  // a pause of 3 s
  frame(t0 + 2500 * kMs);   // during the pause
  recorder.resume();
  frame(t0 + 4900 * kMs);  // taken before the resume, delivered after it
  for (int k = 0; k < 10; ++k) {
    frame(t0 + 5 * kSecond + k * 100 * kMs);
    sound(t0 + 5 * kSecond + k * 100 * kMs);
  }
  // The last picture is from 5.9 s, which is 2.9 s in the movie. Writing it once more at the stop
  // stretches the movie to 7 - 3 = 4 s; that makes 21 packets for the 20 frames counted.
  now_ = t0 + 7 * kSecond;  // the screen stays still for the last second
  const auto result = stop();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stats.frames, 20);
  EXPECT_EQ(result->stats.droppedFrames, 0);
  const auto facts = test::probeMovie(result->rawPath);
  EXPECT_NEAR(facts.duration, 4.0, 0.1);  // 7 s of wall time less the 3 s pause
  ASSERT_EQ(facts.streams.size(), 2u);
  EXPECT_EQ(facts.streams[0].packets, 21);  // and the last picture kept until the stop

  const QJsonObject track = QJsonDocument::fromJson(*result->pointerTrack).object();
  const QJsonArray events = track["events"].toArray();
  // There is one position for each changed frame; the picture repeated at the stop adds none. The
  // eleventh belongs to the frame at 5 s, which less the pause is 2 s.
  ASSERT_EQ(events.size(), 20);
  EXPECT_EQ(events[0].toObject()["t"].toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(events[10].toObject()["t"].toDouble(), 2.0);  // right after the pause
  EXPECT_TRUE(events[0].toObject().contains("x"));
}

TEST_F(RecorderTest, ClicksFollowTheMovieTimeAndSkipPauses) {
  Recorder& recorder = make();
  test::runTask(recorder.startRecording(RecordingTarget::ofDisplay(kDisplay), options()));
  const int64_t t0 = 100 * kSecond;
  clicks_({true, true, t0 - kSecond});  // before the first picture
  frame(t0);
  clicks_({true, true, t0 + 500 * kMs});
  clicks_({false, true, t0 + 600 * kMs});
  now_ = t0 + kSecond;
  recorder.pause();
  clicks_({true, false, t0 + 1500 * kMs});  // while paused
  now_ = t0 + 3 * kSecond;
  recorder.resume();
  // 3.25 s on the clock less the 2 s pause is 1.25 s in the movie. The clicks before the first
  // picture and during the pause must not show up at all.
  clicks_({true, false, t0 + 3250 * kMs});
  now_ = t0 + 4 * kSecond;
  const auto result = stop();
  ASSERT_TRUE(result);
  const QJsonArray events =
      QJsonDocument::fromJson(*result->pointerTrack).object()["events"].toArray();
  QStringList seen;
  for (const auto& e : events) {
    const QJsonObject o = e.toObject();
    // Pointer positions share the list with the clicks but have no type.
    if (o.contains("type"))
      seen << QStringLiteral("%1 %2 %3")
                  .arg(o["type"].toString(), o["button"].toString())
                  .arg(o["t"].toDouble());
  }
  EXPECT_EQ(seen, (QStringList{"down left 0.5", "up left 0.6", "down right 1.25"}));
}

TEST_F(RecorderTest, StopWithoutAPictureLeavesNoMovieAndASecondStopGivesNothing) {
  Recorder& recorder = make();
  test::runTask(recorder.startRecording(RecordingTarget::ofDisplay(kDisplay), options()));
  frame(100 * kSecond, FrameStatus::idle);
  // An idle frame brings no picture, so there is nothing to make a movie of: the result is empty
  // and the raw file is removed.
  EXPECT_FALSE(stop());
  EXPECT_FALSE(QFile::exists(recorder.rawPath()));
  EXPECT_FALSE(stop());
}

TEST(PointerTrackTest, MapsGlobalPointsToVideoPixels) {
  struct Case {
    const char* name;
    QRectF area;
    int videoWidth;
    double scale;
    QPointF mouse;
    QPointF expected;
  };
  // The scale is the video width over the area's width, as in 1728 / 1440 = 1.2. Mouse points
  // count y upwards and video pixels count it down from the area's top edge. In the last case that
  // edge is at 100 + 300 = 400, so a mouse at y 450 lands at -50; points outside the area are
  // kept, not clamped.
  const Case cases[] = {
      {"top left at scale 2", {0, 0, 1440, 900}, 2880, 2, {0, 900}, {0, 0}},
      {"bottom right at scale 2", {0, 0, 1440, 900}, 2880, 2, {1440, 0}, {2880, 1800}},
      {"capped", {0, 0, 1440, 900}, 1728, 1.2, {0, 900}, {0, 0}},
      {"outside", {100, 100, 400, 300}, 400, 1, {50, 450}, {-50, -50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerTrack track;
    track.prepare(c.area, c.videoWidth, 900);
    // The time is small enough to be rounded away, so the track must show exactly 0.
    track.recordPosition(0.00004, c.mouse);
    const QJsonObject doc = QJsonDocument::fromJson(track.json({c.videoWidth, 100})).object();
    EXPECT_DOUBLE_EQ(doc["scale"].toDouble(), c.scale);
    const QJsonObject e = doc["events"].toArray()[0].toObject();
    EXPECT_EQ(e["t"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(e["x"].toDouble(), c.expected.x());
    EXPECT_DOUBLE_EQ(e["y"].toDouble(), c.expected.y());
  }
  PointerTrack left;
  // The area's top edge is at 1080 - 50 = 1030 counted from below, which the screen height of 1080
  // turns into 50 from above. On a screen to the left of the main one, x stays negative.
  left.prepare(QRectF(-1920 + 100, 1080 - 50 - 300, 400, 300), 400, 1080);
  const QJsonArray origin =
      QJsonDocument::fromJson(left.json({400, 300})).object()["origin"].toArray();
  EXPECT_LT(origin[0].toDouble(), 0);
  EXPECT_DOUBLE_EQ(origin[1].toDouble(), 50);
}

}  // namespace
}  // namespace orvixel
