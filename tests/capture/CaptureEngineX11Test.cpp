#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/DesktopCover.h"
#include "Orvixel/capture/DesktopCoverWindow.h"
#include "Orvixel/capture/Pasteboard.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/XcbReply.h"
#include "platform/screen/XcbScreenSource.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/capture/AwaitTask.h"
#include "tests/support/LogCapture.h"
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

bool allPixels(const QImage& image, QRgb rgb) {
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if ((image.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) return false;
  return true;
}

// A root window background of one colour, published from a client of its own as desktops publish
// theirs (_XROOTPMAP_ID); taken down when the test ends, early or not.
class RootBackground {
 public:
  explicit RootBackground(uint32_t colour) : c_(xcb_connect(nullptr, nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen->root_depth, pixmap_, root_, screen->width_in_pixels,
                      screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap_, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c_, pixmap_, gc, 1, &all);
    xcb_free_gc(c_, gc);
    const char name[] = "_XROOTPMAP_ID";
    const xcb::Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
    property_ = atom ? atom->atom : XCB_NONE;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, property_, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap_);
    // A round trip: the server has the picture before the engine looks.
    const xcb::Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~RootBackground() {
    xcb_delete_property(c_, root_, property_);
    xcb_free_pixmap(c_, pixmap_);
    xcb_flush(c_);
    xcb_disconnect(c_);
  }
  RootBackground(const RootBackground&) = delete;
  RootBackground& operator=(const RootBackground&) = delete;

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
  xcb_pixmap_t pixmap_ = XCB_NONE;
  xcb_atom_t property_ = XCB_NONE;
};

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

  XcbScreenSource source;
  CaptureEngine engine{source, currentOwnWindows};
  std::unique_ptr<Defaults> previousDefaults;
};

TEST_F(CaptureEngineX11Test, DisplayGrabIsTheExactPixelsAtDisplaySize) {
  auto w = showSolid(QColor(180, 60, 20), QRect(140, 120, 240, 160));
  const QImage part = grab(onScreen(*w));
  EXPECT_EQ(part.size(), QSize(240, 160));
  EXPECT_TRUE(allPixels(part, qRgb(180, 60, 20)));
  const QImage whole = await(engine.captureDisplay(display(), std::nullopt, std::nullopt, false));
  EXPECT_EQ(whole.size(), QGuiApplication::primaryScreen()->geometry().size() *
                              QGuiApplication::primaryScreen()->devicePixelRatio());
}

TEST_F(CaptureEngineX11Test, RaisedPanelsAreAbsentWhileNormalWindowsShow) {
  auto normal = showSolid(QColor(30, 150, 60), QRect(200, 200, 320, 320));
  FloatingPanel panel(PanelLevel::Status);
  paintSolid(&panel, QColor(20, 20, 200));
  panel.setGeometry(QRect(onScreen(*normal).topLeft() + QPoint(100, 100), QSize(120, 120)));
  panel.orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  settle();
  const QImage image = grab(onScreen(*normal));
  EXPECT_TRUE(allPixels(image, qRgb(30, 150, 60)));  // the panel's square shows the window
  EXPECT_TRUE(engine.keptOwnWindows().contains(uint32_t(normal->winId())));
  EXPECT_FALSE(engine.keptOwnWindows().contains(uint32_t(panel.winId())));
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
  showDesktopCover(true);
  await(waitForDesktopCover());
  settle();
  const QRect window = onScreen(*w);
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
  const RootBackground background(0x00507090);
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
