/*
 * Tests the model behind the recording setup without its view: the area's geometry, the summary
 * text, size parsing, the stored options and the camera bubble. Each test gets fresh in-memory
 * defaults and fake permissions, and builds its model with make(), whose hooks note toasts and
 * created bubbles in the fixture. Options go straight to the defaults, while microphone and camera
 * access is answered later, so those tests wait for the result. The model's finish callback marks
 * the overlay as running and carries the final answer.
 */
#include "Orvixel/recording/RecordingSetupModel.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/CameraBubble.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <cmath>
#include <functional>

namespace orvixel::test {
namespace {

OverlayDisplay screenOf(QRectF frame, double scale) {
  OverlayDisplay d;
  d.id = 1;
  d.frame = frame;
  d.scale = scale;
  return d;
}

class RecordingSetupModelTest : public ::testing::Test {
 protected:
  // Settings are replaced before any model is made, because a model starts from the stored
  // options. The fake permissions now belong to the global holder, so permissions_ is only a
  // borrowed pointer and ends with TearDown.
  void SetUp() override {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    auto fake = std::make_unique<FakePermissions>();
    permissions_ = fake.get();
    previous_ = setPermissions(std::move(fake));
  }
  // Putting the earlier object back also destroys the fake, whose returned owner is dropped here.
  void TearDown() override { setPermissions(std::move(previous_)); }

  // The hooks capture the fixture, so the model must not outlive it; tests hold it in a local
  // variable.
  std::unique_ptr<RecordingSetupModel> make(QRectF frame, double scale, QRectF area) {
    RecordingSetupModel::Hooks hooks;
    hooks.toast = [this](const QString& title, const QString&) { toasts_ << title; };
    hooks.makeCamera = [this](const QString& device, QPointF corner) {
      // Noted on every creation and never removed, so the list also tells how many bubbles were
      // made in all.
      cameraCorners_ << corner;
      auto feed = std::make_unique<FakeCameraFeed>();
      // Borrowed: the bubble owns the feed, so the pointer is valid only until that bubble is
      // dropped.
      feeds_ << feed.get();
      return std::make_shared<CameraBubble>(device, corner, std::move(feed));
    };
    return std::make_unique<RecordingSetupModel>(screenOf(frame, scale), area, std::move(hooks));
  }

  FakePermissions* permissions_ = nullptr;
  std::unique_ptr<Permissions> previous_;
  QStringList toasts_;
  QList<QPointF> cameraCorners_;
  QList<FakeCameraFeed*> feeds_;  // of every bubble made
};

// Each case: a screen, a starting area, the operations, and the area they leave.
struct GeometryCase {
  const char* name;
  QRectF frame;
  double scale;
  QRectF start;
  std::function<void(RecordingSetupModel&)> act;
  QRectF expected;
};

TEST_F(RecordingSetupModelTest, GeometryOperationsKeepTheCentreTheLimitsAndThePixelGrid) {
  const QRectF laptop(0, 0, 1512, 982);
  // Sizes change about the area's centre. Width 10 is raised to 40, so the centre at x = 300 gives
  // a left edge of 280. Edges are snapped, not sizes: 101.3 wide about x = 200 runs from 149.35 to
  // 250.65, which becomes 149 to 251 and so 102 wide. An area that would leave the screen is first
  // cut to size and then pushed back.
  const GeometryCase cases[] = {
      {"a width of 10 becomes 40 about the centre", laptop, 2, QRectF(100, 100, 400, 300),
       [](auto& m) { m.setSetupSize(10, std::nullopt); }, QRectF(280, 100, 40, 300)},
      {"a locked 16:9 at width 40 derives 22.5 without the minimum", laptop, 4,
       QRectF(100, 100, 400, 300),
       [](auto& m) {
         // setRatio() only locks the ratio; the area changes with the next size. 40 x 9 / 16 =
         // 22.5, and half of that below the centre at 250 gives 238.75, which is on the
         // quarter-point grid of a 4x display.
         m.setRatio(16.0 / 9);
         m.setSetupSize(40, std::nullopt);
       },
       QRectF(280, 238.75, 40, 22.5)},
      {"too wide is cut to the screen and moved onto it", laptop, 2, QRectF(1400, 100, 100, 100),
       [](auto& m) { m.setSetupSize(2000, std::nullopt); }, QRectF(0, 100, 1512, 100)},
      {"sizes are snapped by their edges", QRectF(0, 0, 1000, 800), 1, QRectF(100, 100, 200, 200),
       [](auto& m) { m.setSetupSize(101.3, 50.5); }, QRectF(149, 175, 102, 50)},
      {"ratio 1 on 800 x 400 keeps the centre", QRectF(0, 0, 1920, 1080), 1,
       QRectF(100, 100, 800, 400), [](auto& m) { m.applyRatio(1); }, QRectF(300, 100, 400, 400)},
      {"no ratio leaves the area", QRectF(0, 0, 1920, 1080), 1, QRectF(100, 100, 800, 400),
       [](auto& m) { m.applyRatio(std::nullopt); }, QRectF(100, 100, 800, 400)},
      {"1080p on 1440 x 900 at 2x is 960 x 540 points", QRectF(0, 0, 1440, 900), 2,
       QRectF(240, 180, 960, 540), [](auto& m) { m.applyPixelSize(1920, 1080); },
       QRectF(240, 180, 960, 540)},
      {"1080p on 1280 x 800 at 1x is the widest that fits", QRectF(0, 0, 1280, 800), 1,
       QRectF(0, 0, 1280, 800), [](auto& m) { m.applyPixelSize(1920, 1080); },
       QRectF(0, 40, 1280, 720)},
      {"whole screen twice comes back", laptop, 2, QRectF(100, 100, 400, 300),
       [](auto& m) {
         // The first call stores the area and the second brings it back. A model that starts on
         // the whole screen has nothing stored, so there the centred half is used.
         m.toggleWholeScreen();
         m.toggleWholeScreen();
       },
       QRectF(100, 100, 400, 300)},
      {"from the whole screen with no earlier area: the centred half", QRectF(0, 0, 1600, 1000), 1,
       QRectF(0, 0, 1600, 1000), [](auto& m) { m.toggleWholeScreen(); },
       QRectF(400, 250, 800, 500)},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, since the stored area and a locked ratio would otherwise carry
    // over.
    auto model = make(c.frame, c.scale, c.start);
    c.act(*model);
    EXPECT_EQ(model->rect(), c.expected);
  }
}

TEST_F(RecordingSetupModelTest, WholeScreenRemembersTheAreaAndRatioLocksFromPixelSizes) {
  auto model = make(QRectF(0, 0, 1440, 900), 2, QRectF(10, 10, 300, 200));
  model->toggleWholeScreen();
  EXPECT_TRUE(model->isWholeScreen());
  // The area has to be stored before it is replaced, or there would be nothing to return to.
  EXPECT_EQ(model->beforeFullscreen(), QRectF(10, 10, 300, 200));
  model->applyPixelSize(1080, 1920);
  ASSERT_TRUE(model->ratio());
  EXPECT_DOUBLE_EQ(*model->ratio(), 1080.0 / 1920);
  // 1080 x 1920 px is 540 x 960 pt: too tall, so scaled to the 900-pt height.
  EXPECT_NEAR(model->rect().height(), 900, 0.5);
  // 900 x 1080 / 1920 = 506.25, which is not on the half-point grid of a 2x display, hence the
  // tolerance.
  EXPECT_NEAR(model->rect().width(), 900 * 1080.0 / 1920, 0.5);
}

TEST_F(RecordingSetupModelTest, SummaryShowsTheEvenCappedPixelSizeAndMegabytesPerMinute) {
  // Points are multiplied by the scale, reduced to 1080 lines if asked, and made even. 2560 x 1440
  // points at 2x are 5120 x 2880 px and shrink to 1920 x 1080. In the last case 3360 x 1080 / 2100
  // is exactly 1728, but a floating-point result just below it would be cut to 1726.
  struct Case {
    QRectF frame;
    double scale;
    QRectF area;
    bool max1080p;
    int fps;
    const char* text;
  } cases[] = {
      {QRectF(0, 0, 1920, 1080), 1, QRectF(0, 0, 1000.5, 500), false, 30,
       "1000 × 500 px  ·  30 fps  ·  up to 5 MB/min"},
      {QRectF(0, 0, 2560, 1440), 2, QRectF(0, 0, 2560, 1440), true, 30,
       "1920 × 1080 px  ·  30 fps  ·  up to 19 MB/min"},
      // 3360 x 2100 px scaled by 1080/2100 must not lose a pixel to rounding.
      {QRectF(0, 0, 1680, 1050), 2, QRectF(0, 0, 1680, 1050), true, 60,
       "1728 × 1080 px  ·  60 fps  ·  up to 34 MB/min"},
  };
  for (const Case& c : cases) {
    // Both options are stored before make(), so that the new model starts with them.
    defaults().setValue(key::record1080p, c.max1080p);
    defaults().setValue(key::recordFPS, c.fps);
    auto model = make(c.frame, c.scale, c.area);
    EXPECT_EQ(model->recordingSummary(), QString::fromUtf8(c.text));
  }
}

TEST_F(RecordingSetupModelTest, TypedSizesAreFiniteNumbersClampedToASaneRange) {
  // Finite numbers are clamped to 1 through 100000, while unreadable text gives no value, so the
  // caller can tell the two apart. 1e400 is too large for a double and counts as unreadable, not
  // as the maximum. Surrounding spaces, units and hexadecimal are refused.
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1920", 1920},
      {"12.5", 12.5},
      {"1e3", 1000},
      {"0", 1},
      {"-5", 1},
      {"1e9", 100000},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12px", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RecordingSetupModel::parseSize(QString::fromLatin1(c.text)), c.value);
  }
}

TEST_F(RecordingSetupModelTest, StartingAreaIsClippedOrTheCentredHalfWhenOffTheDisplay) {
  const QRectF second(1920, 0, 1280, 800);
  // The input is global and the result is relative to the display: 3000 - 1920 = 1080. From there
  // only 200 points remain to the right edge and 100 to the top.
  EXPECT_EQ(RecordingSetupModel::initialArea(second, QRectF(3000, 700, 400, 300)),
            QRectF(1080, 700, 200, 100));
  // Remembered where another display used to be: nothing of it is on this one.
  EXPECT_EQ(RecordingSetupModel::initialArea(second, QRectF(100, 100, 400, 300)),
            QRectF(320, 200, 640, 400));
  // This area only touches the right edge at 1920 + 1280 = 3200. The overlap has no width, so it
  // counts as off the display.
  EXPECT_EQ(RecordingSetupModel::initialArea(second, QRectF(3200, 100, 400, 300)),
            QRectF(320, 200, 640, 400));
}

TEST_F(RecordingSetupModelTest, OptionsAreWrittenOnEveryAssignmentAndSignalOnlyChanges) {
  defaults().setValue(key::recordFPS, 24);
  auto model = make(QRectF(0, 0, 800, 600), 1, QRectF(0, 0, 100, 100));
  EXPECT_EQ(model->fps(), 24);
  QSignalSpy clicks(model.get(), &RecordingSetupModel::clicksChanged);
  // Removes the stored value so that only the registered default is left. The write below then
  // shows as a user value even though the option itself does not change.
  defaults().remove(key::recordClicks);
  model->setClicks(true);  // unchanged: still written, nobody told
  EXPECT_TRUE(defaults().hasUserValue(key::recordClicks));
  EXPECT_EQ(clicks.count(), 0);
  model->setClicks(false);
  EXPECT_FALSE(defaults().boolValue(key::recordClicks));
  EXPECT_EQ(clicks.count(), 1);
  model->setFps(60);
  model->setMicID(QStringLiteral("alsa_input.usb"));
  model->setMax1080p(false);
  EXPECT_EQ(defaults().intValue(key::recordFPS), 60);
  EXPECT_EQ(defaults().stringValue(key::micDeviceID), "alsa_input.usb");
  EXPECT_FALSE(defaults().boolValue(key::record1080p));
}

TEST_F(RecordingSetupModelTest, RefusedMicrophoneTurnsTheOptionBackOffWithItsNotice) {
  permissions_->setGranted(Permission::Microphone, false);
  auto model = make(QRectF(0, 0, 800, 600), 1, QRectF(0, 0, 100, 100));
  // The option goes on at once and access is answered afterwards, so the model has to take it back
  // in both its own state and the defaults.
  model->setMic(true);
  ASSERT_TRUE(eventually([&] { return !model->mic(); }));
  EXPECT_FALSE(defaults().boolValue(key::recordMic));
  EXPECT_EQ(toasts_, QStringList{"Recording without the microphone"});
}

TEST_F(RecordingSetupModelTest, CameraBubbleFollowsTheOptionOnlyWhileTheOverlayRuns) {
  auto model = make(QRectF(1920, 0, 1280, 800), 1, QRectF(100, 50, 400, 300));
  model->setCameraOn(true);  // before the overlay opens: no bubble
  // Something that must not happen cannot be awaited, so the event loop simply runs long enough
  // for a late answer to arrive.
  QTest::qWait(20);
  EXPECT_TRUE(cameraCorners_.isEmpty());

  // A set finish callback is what makes the model treat the overlay as open. The camera option was
  // switched on earlier, so the bubble has to be asked for with syncCameraBubble().
  model->finish = [](std::optional<bool>) {};
  model->syncCameraBubble();
  ASSERT_TRUE(eventually([&] { return model->camera() != nullptr; }));
  // The corner is global: the display's origin, plus the area's origin, plus 24 points on each
  // axis.
  EXPECT_EQ(cameraCorners_, QList<QPointF>{QPointF(1920 + 100 + 24, 50 + 24)});
  FakeCameraFeed* feed = feeds_.front();
  EXPECT_TRUE(feed->running());
  // The same feed changes its device, so choosing another camera keeps the existing bubble.
  model->setCameraID(QStringLiteral("usb-cam"));
  EXPECT_EQ(feed->device(), "usb-cam");
  // A QPointer turns null when the widget is destroyed, which tells a deleted panel from a hidden
  // one. The feed goes with the bubble, so it must not be used after the camera is switched off.
  const QPointer<FloatingPanel> panel = model->camera()->panel();
  EXPECT_TRUE(panel->isVisible());
  model->setCameraOn(false);  // closed and dropped
  EXPECT_EQ(model->camera(), nullptr);
  EXPECT_TRUE(panel.isNull());

  // Switched on and off again before access is answered: the late grant makes nothing.
  model->setCameraOn(true);
  model->setCameraOn(false);
  QTest::qWait(20);
  // Still the one bubble from before. The late grant has to look at the option again before it
  // creates anything.
  EXPECT_EQ(cameraCorners_.size(), 1);
}

TEST_F(RecordingSetupModelTest, RefusedCameraTurnsTheOptionBackOffWithItsNotice) {
  permissions_->setGranted(Permission::Camera, false);
  auto model = make(QRectF(0, 0, 800, 600), 1, QRectF(0, 0, 100, 100));
  // With finish set the overlay counts as open, so switching the camera on asks for access without
  // a separate sync.
  model->finish = [](std::optional<bool>) {};
  model->setCameraOn(true);
  ASSERT_TRUE(eventually([&] { return !model->cameraOn(); }));
  EXPECT_FALSE(defaults().boolValue(key::recordCamera));
  EXPECT_EQ(toasts_, QStringList{"Orvixel can't use the camera"});
  EXPECT_TRUE(cameraCorners_.isEmpty());
}

TEST_F(RecordingSetupModelTest, AnswerGoesOutOnce) {
  auto model = make(QRectF(0, 0, 800, 600), 1, QRectF(0, 0, 100, 100));
  QList<std::optional<bool>> answers;
  model->finish = [&](std::optional<bool> gif) { answers << gif; };
  // The first answer wins; finish must not run again, because whoever waits for the setup has
  // already gone on.
  model->answer(true);
  model->answer(false);
  EXPECT_EQ(answers, (QList<std::optional<bool>>{true}));
}

}  // namespace
}  // namespace orvixel::test
