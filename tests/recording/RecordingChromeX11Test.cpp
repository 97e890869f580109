// The recording's decorations against the test desktop: clicks and keys made with xdotool during
// a real recording show in the movie when the rings and the keystroke display are on, and not
// when they are off; the camera bubble shows on screen as soon as it has a picture. Runs with and
// without a compositing manager.

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "Orvixel/recording/Recorder.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/media/MediaModule.h"
#include "platform/screen/ScreenSource.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/support/RunTask.h"
#include "tests/support/XTestWindow.h"
#include "tests/support/XdoTool.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace orvixel {
namespace {

// The recorded area, display-local points of the first display (y down).
const QRectF kArea(160, 120, 480, 320);
const QPoint kClick(400, 220);  // X pixels: inside the area, above the keystroke label

// A window of ours kept in the picture, away from the click and the label: the decorations'
// panels must never cover it.
const QRect kBackdrop(170, 130, 120, 120);  // X pixels

struct Seen {
  int ringPixels = 0;     // red pixels around the click
  int labelFrames = 0;    // frames with the keystroke label's white text where the label goes
  int coveredFrames = 0;  // frames where the backdrop window does not show
};

class RecordingChromeX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    defaults().setValue(key::clickColor, QStringLiteral("red"));
    // Out of the window manager's hands, so it takes no focus, and the focus follows the pointer
    // to the desktop: keys typed into our own windows are not shown.
    backdrop_ = test::showSolid(QColor(0, 200, 0), kBackdrop,
                                Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XCloseDisplay(display);
    QTest::qWait(700);
  }
  void TearDown() override { setDefaults(std::move(previous_)); }

  // Records the area for 3 s with left clicks at 0.4, 0.8, 2.0 and 2.4 s and Ctrl+S
  // `keyAfterClickMs` after the second click; then looks at every frame of the movie. A ring
  // lives well under a second and fades as it grows, so a compositor starved for a moment may
  // show one ring only faintly; several clicks spread over the recording make the movie hold
  // rings clearly.
  Seen recordWithInput(bool decorations, int keyAfterClickMs = 800) {
    QScreen* screen = screenList().front();
    const QRectF global = fromDisplayLocal(kArea, screen);
    std::unique_ptr<ClickRipples> ripples;
    std::unique_ptr<KeystrokeHUD> keys;
    RecordingOptions options;
    options.fps = 15;
    options.systemAudio = false;
    options.showsCursor = false;  // the pointer would bring white pixels of its own
    options.visibleWindows << uint32_t(backdrop_->winId());
    if (decorations) {
      ripples = std::make_unique<ClickRipples>(frameOfScreen(screen));
      keys = KeystrokeHUD::make(global);
      EXPECT_TRUE(keys);
      options.visibleWindows << uint32_t(ripples->panel()->winId());
      if (keys) options.visibleWindows << uint32_t(keys->panel()->winId());
    }
    EXPECT_TRUE(
        test::xdotool({"mousemove", QString::number(kClick.x()), QString::number(kClick.y())}));
    const uint32_t display = screenSource().content().displays.first().id;
    Recorder recorder(dir_.filePath("raw.mov"));
    test::runTask(recorder.startRecording(RecordingTarget::ofArea(display, kArea), options));
    const auto click = [] { EXPECT_TRUE(test::xdotool({"click", "1"})); };
    QTest::qWait(400);
    click();
    QTest::qWait(400);
    click();
    QTest::qWait(keyAfterClickMs);
    EXPECT_TRUE(test::xdotool({"key", "ctrl+s"}));
    QTest::qWait(1200 - keyAfterClickMs);
    click();
    QTest::qWait(400);
    click();
    QTest::qWait(600);
    const auto result = test::runTask(recorder.stop());
    EXPECT_TRUE(result);
    if (!result) return {};
    const QString mp4 = dir_.filePath(decorations ? "on.mp4" : "off.mp4");
    const FinalMovie movie = mediaModule().exportMP4(result->rawPath, mp4);
    return look(mp4, movie.duration);
  }

  static Seen look(const QString& mp4, double duration) {
    Seen seen;
    const std::unique_ptr<MovieReader> reader = mediaModule().movieReader(mp4);
    const QSize size = reader->videoSize();
    const QPointF click = QPointF(kClick) - kArea.topLeft();  // scale 1: points are pixels
    const QPoint backdrop = kBackdrop.center() - kArea.topLeft().toPoint();
    for (double t = 0; t < duration; t += 1.0 / 15) {
      const std::optional<QImage> frame = reader->frameAt(t, size);
      if (!frame) continue;
      const QColor shown = frame->pixelColor(backdrop);
      if (shown.green() < 150 || shown.red() > 60) ++seen.coveredFrames;
      int labelPixels = 0;
      for (int y = 0; y < frame->height(); ++y) {
        for (int x = 0; x < frame->width(); ++x) {
          const QColor c = frame->pixelColor(x, y);
          if (QLineF(QPointF(x, y), click).length() < 40 && c.red() > 170 && c.green() < 110 &&
              c.blue() < 110)
            ++seen.ringPixels;
          // The label: 600 × 64 points, 28 above the bottom, centred.
          if (y > frame->height() - 92 && y < frame->height() - 28 && c.red() > 210 &&
              c.green() > 210 && c.blue() > 210)
            ++labelPixels;
        }
      }
      // "Ctrl+S" at full strength has several hundred such pixels; a faint label has none.
      if (labelPixels > 100) ++seen.labelFrames;
    }
    return seen;
  }

  QTemporaryDir dir_;
  std::unique_ptr<Defaults> previous_;
  std::unique_ptr<QWidget> backdrop_;
};

TEST_F(RecordingChromeX11Test, ClicksAndShortcutsShowInTheMovieOnlyWhenSwitchedOn) {
  const Seen off = recordWithInput(false);
  EXPECT_EQ(off.ringPixels, 0);
  EXPECT_EQ(off.labelFrames, 0);
  EXPECT_EQ(off.coveredFrames, 0);
  // A shortcut pressed while a click's ring still grows shows as well as one after a pause. The
  // first rings a compositing manager draws may hold up what it shows of the other panels.
  for (const int keyAfterClickMs : {400, 800}) {
    SCOPED_TRACE(testing::Message() << "key " << keyAfterClickMs << " ms after a click, compositor "
                                    << FloatingPanel::compositorRunning());
    const Seen on = recordWithInput(true, keyAfterClickMs);
    EXPECT_EQ(on.coveredFrames, 0);
    EXPECT_GT(on.ringPixels, 20);
    EXPECT_GE(on.labelFrames, 5);  // of about 20 while it is up
  }
}

// Nothing else changes on screen: the bubble's first picture must show by itself. With a
// compositing manager the bubble casts a soft shadow below it; without one it is shaped, and the
// corners outside the circle show what lies beneath.
TEST_F(RecordingChromeX11Test, CameraBubbleShowsItsFirstPictureAtOnceWithItsShadow) {
  const QRect ground(560, 260, 400, 400);  // X pixels
  auto below = test::showSolid(QColor(200, 200, 200), ground,
                               Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
  const QRect bubbleAt(670, 370, 180, 180);
  auto feed = std::make_unique<FakeCameraFeed>();
  FakeCameraFeed* camera = feed.get();
  CameraBubble bubble(QString(), fromQt(QRectF(bubbleAt)).topLeft(), std::move(feed));
  ASSERT_EQ(bubble.frame(), bubbleAt);
  QImage red(320, 240, QImage::Format_RGB32);
  red.fill(QColor(220, 0, 0));
  QTest::qWait(600);
  camera->push(red);
  QTest::qWait(600);
  const DisplayInfo display = screenSource().content().displays.first();
  const QImage shot = screenSource().grabDisplay(display, ground, false, {});
  auto at = [&](QPoint p) { return shot.pixelColor(p - ground.topLeft()); };
  const QColor centre = at(bubbleAt.center());
  EXPECT_GT(centre.red(), 180);
  EXPECT_LT(centre.green(), 60);
  const QColor corner = at(bubbleAt.topLeft() + QPoint(4, 4));  // outside the circle
  EXPECT_GT(corner.green(), 150) << "compositor: " << FloatingPanel::compositorRunning();
  const QColor under = at(QPoint(bubbleAt.center().x(), bubbleAt.bottom() + 5));
  if (FloatingPanel::compositorRunning())
    EXPECT_LT(under.green(), 185) << "no shadow below the bubble";
  else
    EXPECT_EQ(under, QColor(200, 200, 200));
  const QColor away = at(QPoint(bubbleAt.center().x(), bubbleAt.bottom() + 40));
  EXPECT_EQ(away, QColor(200, 200, 200));
}

// A bubble shown just before the recording starts, with no picture yet and nothing else
// changing on screen, is in the movie from its first frames.
TEST_F(RecordingChromeX11Test, CameraBubbleShownAsTheRecordingStartsIsInTheMovie) {
  const QRect bubbleAt(400, 200, 180, 180);  // X pixels, inside the area
  CameraBubble bubble(QString(), fromQt(QRectF(bubbleAt)).topLeft(),
                      std::make_unique<FakeCameraFeed>());
  RecordingOptions options;
  options.fps = 15;
  options.systemAudio = false;
  options.showsCursor = false;
  options.visibleWindows << uint32_t(backdrop_->winId()) << uint32_t(bubble.panel()->winId());
  const uint32_t display = screenSource().content().displays.first().id;
  Recorder recorder(dir_.filePath("raw.mov"));
  test::runTask(recorder.startRecording(RecordingTarget::ofArea(display, kArea), options));
  QTest::qWait(1500);
  const auto result = test::runTask(recorder.stop());
  ASSERT_TRUE(result);
  const QString mp4 = dir_.filePath("bubble.mp4");
  const FinalMovie movie = mediaModule().exportMP4(result->rawPath, mp4);
  const std::unique_ptr<MovieReader> reader = mediaModule().movieReader(mp4);
  // The border's left edge, half way down, in the movie's pixels (scale 1).
  const QPoint edge =
      QPoint(bubbleAt.left() + 1, bubbleAt.center().y()) - kArea.topLeft().toPoint();
  for (double t = 0; t < movie.duration; t += 1.0 / 15) {
    const std::optional<QImage> frame = reader->frameAt(t, reader->videoSize());
    if (!frame) continue;
    int white = 0;
    for (int dx = -1; dx <= 2; ++dx)
      white += frame->pixelColor(edge + QPoint(dx, 0)).lightness() > 170;
    if (t >= 0.3) {
      EXPECT_GT(white, 0) << "at " << t << " s; compositor: " << FloatingPanel::compositorRunning();
    }
  }
}

}  // namespace
}  // namespace orvixel
