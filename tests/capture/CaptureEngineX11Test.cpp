#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/DesktopCover.h"
#include "Orvixel/capture/DesktopCoverWindow.h"
#include "Orvixel/capture/Pasteboard.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/XcbScreenSource.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/capture/AwaitTask.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RootPixmap.h"
#include "tests/support/XTestWindow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace orvixel {
namespace {

using test::await;

void settle() {
  QTest::qWait(200);
}

using test::onScreen;
using test::paintSolid;
using test::showSolid;

// Our panels' content paints them: a translucent panel (under a compositing manager) has no
// background of its own.
void fillPanel(FloatingPanel& panel, QColor colour) {
  auto* content = new QWidget;
  paintSolid(content, colour);
  panel.setContent(content);
}

bool allPixels(const QImage& image, QRgb rgb) {
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if ((image.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) return false;
  return true;
}

class CaptureEngineX11Test : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
  }
  void TearDown() override { setDefaults(std::move(previousDefaults)); }

  DisplayID display() const { return displayIDOfScreen(QGuiApplication::primaryScreen()); }
  QImage grab(const QRect& pointsOnPrimary) {
    return await(engine.captureDisplay(display(), QRectF(pointsOnPrimary), std::nullopt, false));
  }
  void waitUntilShown(const QWidget& w, QColor colour) {
    test::waitUntilShown(w, colour, [this](QRect r) { return grab(r); });
  }

  XcbScreenSource source;
  CaptureEngine engine{source, currentOwnWindows};
  std::unique_ptr<Defaults> previousDefaults;
};

TEST_F(CaptureEngineX11Test, DisplayGrabIsTheExactPixelsAtDisplaySize) {
  auto w = showSolid(QColor(180, 60, 20), QRect(140, 120, 240, 160));
  waitUntilShown(*w, QColor(180, 60, 20));
  const QImage part = grab(onScreen(*w));
  EXPECT_EQ(part.size(), QSize(240, 160));
  EXPECT_TRUE(allPixels(part, qRgb(180, 60, 20)));
  const QImage whole = await(engine.captureDisplay(display(), std::nullopt, std::nullopt, false));
  EXPECT_EQ(whole.size(), QGuiApplication::primaryScreen()->geometry().size() *
                              QGuiApplication::primaryScreen()->devicePixelRatio());
}

TEST_F(CaptureEngineX11Test, RaisedPanelsAreAbsentWhileNormalWindowsShow) {
  auto normal = showSolid(QColor(30, 150, 60), QRect(200, 200, 320, 320));
  waitUntilShown(*normal, QColor(30, 150, 60));
  FloatingPanel panel(PanelLevel::Status);
  fillPanel(panel, QColor(20, 20, 200));
  panel.setGeometry(QRect(onScreen(*normal).topLeft() + QPoint(100, 100), QSize(120, 120)));
  panel.orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QImage image = grab(onScreen(*normal));
  EXPECT_TRUE(allPixels(image, qRgb(30, 150, 60)));  // the panel's square shows the window
  EXPECT_TRUE(engine.keptOwnWindows().contains(uint32_t(normal->winId())));
  EXPECT_FALSE(engine.keptOwnWindows().contains(uint32_t(panel.winId())));
}

// Pixels that differ by more than a compositor's rounding (it may blend a repainted part of a
// gradient one step apart).
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  auto near = [](int u, int v) { return std::abs(u - v) <= 2; };
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += !(near(qRed(p), qRed(q)) && near(qGreen(p), qGreen(q)) && near(qBlue(p), qBlue(q)));
    }
  return n;
}

// The bare root window in a colour of its own for as long as it lives: a colour no client can
// read back, as no background picture names it.
class RootColour {
 public:
  explicit RootColour(uint32_t pixel) : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    paint(pixel);
  }
  ~RootColour() {
    paint(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->black_pixel);
    xcb_disconnect(c_);
  }
  RootColour(const RootColour&) = delete;
  RootColour& operator=(const RootColour&) = delete;

 private:
  void paint(uint32_t pixel) {
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
};

// Whatever draws the desktop (a compositing manager with a background of its own, a background
// picture, or the bare root window in a colour of its own), a still of an area our panel overlaps,
// half over a window and half over the bare desktop, is what the screen showed before the panel
// came up; the panel shows again after the grab. So is a still taken right after it was hidden.
TEST_F(CaptureEngineX11Test, StillUnderOurPanelIsTheScreenWithoutIt) {
  if (!qEnvironmentVariableIsEmpty("TESTENV_COMPOSITOR")) {
    ASSERT_TRUE(FloatingPanel::compositorRunning()) << "the test desktop has no compositor";
  }
  std::optional<RootColour> bare;
  if (!FloatingPanel::compositorRunning() && qEnvironmentVariableIsEmpty("TESTENV_ROOT_PIXMAP"))
    bare.emplace(0x00405060);
  auto normal = showSolid(QColor(30, 150, 60), QRect(400, 300, 300, 200));
  const QRect window = onScreen(*normal);
  const QRect area(window.topLeft() - QPoint(150, 150), QSize(300, 300));
  waitUntilShown(*normal, QColor(30, 150, 60));
  const QImage before = grab(area);
  FloatingPanel panel(PanelLevel::Status);
  fillPanel(panel, QColor(20, 20, 200));
  panel.setGeometry(QRect(window.topLeft() - QPoint(60, 60), QSize(120, 120)));
  panel.orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const DisplayInfo d = source.content().displays.value(0);
  const QRect panelPixel(onScreen(panel).center() - d.frame.topLeft(), QSize(1, 1));
  auto panelShows = [&] {
    return source.grabDisplay(d, panelPixel, false, {}).pixel(0, 0) == qRgb(20, 20, 200);
  };
  ASSERT_TRUE(QTest::qWaitFor(panelShows, 3000));

  EXPECT_EQ(differingPixels(grab(area), before), 0);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(QTest::qWaitFor(panelShows, 3000));

  // Hidden right before the grab (as the selection overlay is): a compositing manager may not
  // have drawn the screen without it yet.
  panel.orderOut();
  EXPECT_EQ(differingPixels(grab(area), before), 0);
}

TEST_F(CaptureEngineX11Test, WindowGrabIsTheWindowAlone) {
  auto w = showSolid(QColor(240, 200, 20), QRect(300, 260, 200, 120));
  auto above =
      showSolid(QColor(0, 0, 0), QRect(onScreen(*w).topLeft() + QPoint(20, 20), QSize(50, 50)));
  const auto [image, scale] = await(engine.captureWindow(uint32_t(w->winId())));
  EXPECT_EQ(image.size(), QSize(200, 120));
  EXPECT_DOUBLE_EQ(scale, QGuiApplication::primaryScreen()->devicePixelRatio());
  EXPECT_TRUE(allPixels(image, qRgb(240, 200, 20)));
}

TEST_F(CaptureEngineX11Test, ClosedWindowIsReportedAsClosed) {
  auto w = showSolid(QColor(10, 10, 10), QRect(100, 100, 120, 80));
  const auto id = uint32_t(w->winId());
  w.reset();
  settle();
  try {
    await(engine.captureWindow(id));
    FAIL() << "a closed window was captured";
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.kind(), CaptureError::Kind::windowNotFound);
    EXPECT_EQ(e.description(), "That window closed before it could be captured.");
  }
}

TEST_F(CaptureEngineX11Test, DesktopCoverShowsInCapturesBelowOrdinaryWindows) {
  setScreenSource(std::make_unique<XcbScreenSource>());
  defaults().setValue(key::wallpaperMode, "color");
  defaults().setValue(key::wallpaperColor, "#123456");
  auto w = showSolid(QColor(200, 10, 10), QRect(400, 300, 200, 150));
  waitUntilShown(*w, QColor(200, 10, 10));
  showDesktopCover(true);
  await(waitForDesktopCover());
  const QRect window = onScreen(*w);
  // The wait ends once the cover is on the screen, also where a compositing manager draws it
  // (and fades it in) some time after it maps.
  const QImage image = grab(window.adjusted(-40, -40, 40, 40));
  EXPECT_EQ(image.pixel(10, 10) & 0xffffff, 0x123456u);  // the cover, not the desktop
  EXPECT_EQ(image.pixel(140, 115) & 0xffffff, qRgb(200, 10, 10) & 0xffffff);  // the window above
  const auto content = source.content();
  for (auto* cover : DesktopCover::instance().windows()) {
    const auto* entry = content.window(uint32_t(cover->winId()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->layer, windowlayer::kBelow);
  }
  hideDesktopCover();
  EXPECT_FALSE(DesktopCover::instance().isUp());
}

TEST_F(CaptureEngineX11Test, RootBackgroundBecomesTheSnapshot) {
  const test::RootPixmap background(0x00507090);
  Wallpaper::snapshots().clear();
  test::LogCapture log;
  await(engine.refreshShareableContent());
  const auto id = display();
  ASSERT_TRUE(Wallpaper::snapshots().contains(id));
  EXPECT_EQ(Wallpaper::snapshots()[id].image.pixel(5, 5) & 0xffffff, 0x507090u);
  const QSize size = Wallpaper::snapshots()[id].image.size();  // one display's pixels
  EXPECT_EQ(size, QGuiApplication::primaryScreen()->geometry().size() *
                      QGuiApplication::primaryScreen()->devicePixelRatio());
  EXPECT_TRUE(
      log.contains(QString("wallpaper snapshot %1×%2").arg(size.width()).arg(size.height())));
}

// Needs two monitors (TESTENV_X=dummy); skipped on a single screen.
TEST_F(CaptureEngineX11Test, CoverIsRebuiltWhenTheScreensChange) {
  if (QGuiApplication::screens().size() < 2) GTEST_SKIP() << "needs two monitors";
  setScreenSource(std::make_unique<XcbScreenSource>());
  auto& cover = DesktopCover::instance();
  showDesktopCover(true);
  ASSERT_EQ(cover.windows().size(), 2);
  QProcess::execute("xrandr", {"--output", "DUMMY1", "--off"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return cover.windows().size() == 1; }, 5000));
  QProcess::execute("xrandr", {"--output", "DUMMY1", "--mode", "1920x1080_b", "--pos", "1920x0"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return cover.windows().size() == 2; }, 5000));
  for (auto* w : cover.windows()) EXPECT_EQ(w->geometry(), w->screen()->geometry());
  hideDesktopCover();
}

// Reads the clipboard with another program while our event loop keeps serving it.
QByteArray readClipboard(const QString& type) {
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", type, "-o"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
  return xclip.readAllStandardOutput();
}

TEST_F(CaptureEngineX11Test, CopiesReadBackFromAnotherProgramAfterTheirWindowClosed) {
  QTemporaryDir dir;
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(Qt::magenta);
  const QString path = dir.filePath("capture one.png");
  ASSERT_TRUE(picture.save(path, "PNG"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
  for (const char* mode : {"file", "image", "fileAndImage"}) {
    {
      auto asking = showSolid(Qt::gray, QRect(50, 50, 100, 100));
      defaults().setValue(key::clipboardMode, QString(mode));
      ASSERT_TRUE(copyFileToPasteboard(QUrl::fromLocalFile(path))) << mode;
    }
    settle();
    const QByteArray targets = readClipboard("TARGETS");
    const bool wantsImage = QByteArray(mode) != "file";
    const bool wantsFile = QByteArray(mode) != "image";
    EXPECT_EQ(targets.contains("image/png"), wantsImage) << mode << targets.constData();
    EXPECT_EQ(targets.contains("text/uri-list"), wantsFile) << mode << targets.constData();
    if (wantsImage) {
      EXPECT_EQ(readClipboard("image/png"), bytes) << mode;
    }
    if (wantsFile) {
      EXPECT_TRUE(readClipboard("text/uri-list").contains(url)) << mode;
    }
  }
}

}  // namespace
}  // namespace orvixel
