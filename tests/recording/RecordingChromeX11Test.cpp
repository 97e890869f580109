// The recording's decorations against the test desktop: clicks and keys made with xdotool during
// a real recording show in the movie when the rings and the keystroke display are on, and not
// when they are off. Runs with and without a compositing manager.

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "Orvixel/recording/Recorder.h"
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
  int labelPixels = 0;    // white text pixels where the keystroke label goes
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

  // Records the area for 3 s with a left click at 0.8 s and Ctrl+S at 1.6 s; then looks at every
  // frame of the movie.
  Seen recordWithInput(bool decorations) {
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
    QTest::qWait(800);
    EXPECT_TRUE(test::xdotool({"click", "1"}));
    QTest::qWait(800);
    EXPECT_TRUE(test::xdotool({"key", "ctrl+s"}));
    QTest::qWait(1400);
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
      for (int y = 0; y < frame->height(); ++y) {
        for (int x = 0; x < frame->width(); ++x) {
          const QColor c = frame->pixelColor(x, y);
          if (QLineF(QPointF(x, y), click).length() < 40 && c.red() > 170 && c.green() < 110 &&
              c.blue() < 110)
            ++seen.ringPixels;
          // The label: 600 × 64 points, 28 above the bottom, centred.
          if (y > frame->height() - 92 && y < frame->height() - 28 && c.red() > 210 &&
              c.green() > 210 && c.blue() > 210)
            ++seen.labelPixels;
        }
      }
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
  EXPECT_EQ(off.labelPixels, 0);
  EXPECT_EQ(off.coveredFrames, 0);
  const Seen on = recordWithInput(true);
  EXPECT_EQ(on.coveredFrames, 0) << "compositor: " << FloatingPanel::compositorRunning();
  EXPECT_GT(on.ringPixels, 20) << "compositor: " << FloatingPanel::compositorRunning();
  EXPECT_GT(on.labelPixels, 20) << "compositor: " << FloatingPanel::compositorRunning();
}

}  // namespace
}  // namespace orvixel
