/*
 * Runs the overlay with real windows on an X server, where xdotool moves the pointer and presses
 * keys from another process and a second X connection checks what the server shows. A test begins
 * a selection, waits until the panels are up and the keyboard is held, sends its input, and then
 * runs the task to get the result. The wait has to come before the input, or clicks and keys could
 * land on something else. X coordinates are pixels with y down, while results are in points, so
 * expected areas are converted first.
 */
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlaySystemHost.h"
#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "Orvixel/overlay/WindowInfo.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/XcbReply.h"
#include "platform/ui/FloatingPanel.h"
#include "tests/overlay/SelectionPrinting.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

// The overlay on a real X server, driven by synthetic input from outside the process. The cases
// named TwoDisplays need two monitors (the dummy X server); with one they are skipped.
using namespace orvixel;
using orvixel::test::runTask;

namespace {

using Clock = SelectionOverlay::Clock;

// Runs a command while the event loop keeps serving our windows.
// Runs a shell command while the event loop goes on (the overlay answers the pointer meanwhile).
testing::AssertionResult run(const QString& command) {
  QProcess process;
  process.start("sh", {"-c", command});
  if (!process.waitForStarted(5000))
    return testing::AssertionFailure() << command.toStdString() << ": did not start";
  const bool ended =
      QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
  // A timeout, a crash and a non-zero exit code all count as failure, with the command's error
  // output in the message.
  if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return testing::AssertionFailure()
           << command.toStdString() << ": " << process.readAllStandardError().toStdString();
  return testing::AssertionSuccess();
}

QString xdo(QPointF pixel) {
  // xdotool gets whole pixels, and the middle of a drag may not be one: 400.5 becomes 401.
  return QStringLiteral("%1 %2").arg(std::lround(pixel.x())).arg(std::lround(pixel.y()));
}

// A second X client: sees our windows as the X server does.
class Observer {
 public:
  // Null arguments take the display from the environment, the same server the tests' own windows
  // are on.
  Observer() : c_(xcb_connect(nullptr, nullptr)) {}
  ~Observer() { xcb_disconnect(c_); }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  QRect rootGeometry(xcb_window_t w) {
    // A window's own geometry is relative to its parent, so only the size is taken from it. The
    // position is translated to the root, which holds even if a window manager has put the window
    // into a frame.
    const xcb::Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    const xcb::Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, w, root(), 0, 0), nullptr));
    // A window that is gone gives an empty rectangle, which equals no display, so a caller that
    // polls goes on waiting.
    return g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
  }
  bool viewable(xcb_window_t w) {
    const xcb::Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    // Viewable means that the window and all its ancestors are mapped; being mapped alone is not
    // enough.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  // One pixel of the screen as the server shows it.
  QColor pixel(int x0, int y0) {
    const xcb::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), x0, y0, 1, 1, ~0u), nullptr));
    // One pixel must fill at least four bytes to be read as one 32-bit value; otherwise the colour
    // is invalid and equals no expected one.
    if (!image || xcb_get_image_data_length(image.get()) < 4) return QColor();
    const uint32_t v = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    // Red, green and blue are the low 24 bits; the top byte is left out.
    return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  }
  // The children of the root window from bottom to top.
  std::vector<xcb_window_t> stacking() {
    const xcb::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    // The ids lie inside the reply, which is freed on return, so they are copied.
    return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()));
  }
  // Unmaps or maps a window from outside, as the screen grab does with our own windows.
  void setMapped(xcb_window_t w, bool mapped) {
    if (mapped)
      xcb_map_window(c_, w);
    else
      xcb_unmap_window(c_, w);
    // The answer is not used. Waiting for it sends the buffered request and makes sure the server
    // has handled it before this returns.
    xcb::Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  // Whether this client can take the keyboard, i.e. nobody else holds it.
  bool keyboardFree() {
    // The only way to find out is to try a grab. It is given back at once, or this client would
    // keep the keyboard from the overlay.
    const xcb::Reply<xcb_grab_keyboard_reply_t> r(
        xcb_grab_keyboard_reply(c_,
                                xcb_grab_keyboard(c_, 0, root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr));
    const bool free_ = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    // Requests are buffered, so without the flush the keyboard could stay held until this client
    // next talks to the server.
    xcb_flush(c_);
    return free_;
  }

 private:
  xcb_connection_t* c_;
};

QRect pixelRect(const QScreen* screen) {
  const QRect g = screen->geometry();
  const double s = screen->devicePixelRatio();
  // Only the size is scaled: Qt keeps a screen's origin in native pixels. A 2x screen of 960 x 540
  // at x = 1920 covers 1920 x 1080 pixels from x = 1920.
  return QRect(g.x(), g.y(), int(std::lround(g.width() * s)), int(std::lround(g.height() * s)));
}

class OverlayX11Test : public ::testing::Test {
 protected:
  OverlaySystemHost host;
  // Declared after the host it refers to, so it is destroyed first.
  std::unique_ptr<SelectionOverlay> overlay = std::make_unique<SelectionOverlay>(host);
  Observer x;

  // Waits until the X server shows each display's panel over all of that display and the
  // overlay holds the keyboard: a panel moved to a display of another scale is resized after it
  // first shows.
  void waitShown() {
    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    for (QScreen* screen : QGuiApplication::screens()) {
      const auto pair = overlay->panel(displayIDOfScreen(screen));
      ASSERT_TRUE(pair) << screen->name().toStdString();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(pair->panel));
      const xcb_window_t id = pair->panel->winId();
      // The server's view is compared in pixels. Qt may already call the window exposed while it
      // still has the size from before the move.
      ASSERT_TRUE(test::eventually(
          [&] { return x.viewable(id) && x.rootGeometry(id) == pixelRect(screen); }, 10000))
          << screen->name().toStdString();
    }
    // Asked last, once every panel is up, since keys sent before the grab could go to another
    // window.
    ASSERT_TRUE(test::eventually([&] { return overlay->keyboardGrabbed(); }, 10000));
  }
  static bool oneDisplay() { return QGuiApplication::screens().size() < 2; }
  // The area result a drag between two X pixels on one display must give.
  static SelectionResult expectedArea(QPointF from, QPointF to) {
    // Both points must lie on one display, since the scale is taken from the first alone.
    QScreen* screen = screenAtPoint(fromXPixels(from));
    const double s = scaleOfScreen(screen);
    // Turning y up swaps the upper and lower corners, so the rectangle is normalized before its
    // edges are used.
    QRectF r = QRectF(fromXPixels(from), fromXPixels(to)).normalized();
    // Rounds to the display's pixel grid as the overlay does: at 2x, 100.3 becomes 201 / 2 =
    // 100.5.
    auto snap = [s](double v) { return std::round(v * s) / s; };
    r = QRectF(QPointF(snap(r.left()), snap(r.top())), QPointF(snap(r.right()), snap(r.bottom())));
    return SelectionResult::area(displayIDOfScreen(screen), frameOfScreen(screen), r);
  }
  void dragArea(QPointF from, QPointF to) {
    // The pointer is on the right display before the selection begins, so the overlay starts with
    // it there.
    ASSERT_TRUE(run("xdotool mousemove " + xdo(from)));
    auto task = overlay->begin(SelectionMode::area, Clock::now());
    ASSERT_NO_FATAL_FAILURE(waitShown());
    // The pointer goes through the middle, so the overlay sees a drag and not one jump, and the
    // short sleep leaves time for the last move before the button goes up.
    ASSERT_TRUE(run("xdotool mousemove " + xdo(from) + " mousedown 1 mousemove " +
                    xdo((from + to) / 2) + " mousemove " + xdo(to) + " sleep 0.05 mouseup 1"));
    EXPECT_EQ(runTask(std::move(task)), expectedArea(from, to));
  }
};

}  // namespace

TEST_F(OverlayX11Test, PanelsCoverEveryDisplay) {
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  for (QScreen* screen : QGuiApplication::screens()) {
    const auto pair = overlay->panel(displayIDOfScreen(screen));
    ASSERT_TRUE(pair) << screen->name().toStdString();
    EXPECT_TRUE(x.viewable(pair->panel->winId()));
    EXPECT_EQ(x.rootGeometry(pair->panel->winId()), pixelRect(screen))
        << screen->name().toStdString();
    // The view is measured in points while the window above is measured in pixels; on a 2x display
    // they differ by that factor.
    EXPECT_EQ(pair->view->size(), frameOfScreen(screen).size().toSize());
  }
  EXPECT_FALSE(x.keyboardFree()) << "the overlay holds the keyboard while selecting";
  ASSERT_TRUE(run("xdotool key Escape"));
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  // The release goes through the overlay's own connection, so this client may see it a little
  // later.
  EXPECT_TRUE(test::eventually([&] { return x.keyboardFree(); }));
  // The views are kept after a selection; only their windows are taken off the screen.
  for (OverlayView* v : overlay->views()) EXPECT_FALSE(x.viewable(v->window()->winId()));
}

TEST_F(OverlayX11Test, TheScreenShowsDimmedAroundTheSelection) {
  QWidget window;
  window.setStyleSheet("background: rgb(200, 0, 0)");
  window.setGeometry(300, 200, 400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // An exposed window need not be painted yet. Without this wait the overlay could come up over
  // another colour.
  ASSERT_TRUE(test::eventually([&] { return x.pixel(420, 290) == QColor(200, 0, 0); }));
  ASSERT_TRUE(run("xdotool mousemove 320 230"));
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  // The button stays down while the colours are read. The drag covers (320, 230) to (450, 320), so
  // (420, 290) is inside it, while (600, 450) is outside it but still over the red window.
  ASSERT_TRUE(run("xdotool mousedown 1 mousemove 400 300 mousemove 450 320"));
  // The overlay draws the selection as the pointer moves.
  (void)test::eventually([&] {
    return std::abs(x.pixel(600, 450).red() - 130) <= 3 && x.pixel(420, 290) == QColor(200, 0, 0);
  });
  const QColor dimmed = x.pixel(600, 450), clear = x.pixel(420, 290);
  EXPECT_NEAR(dimmed.red(), 200 * 0.65, 3) << "black at 35 % over the window";
  EXPECT_EQ(clear, QColor(200, 0, 0)) << "the selection shows the screen as it is";
  // The selection can end only now, after the pixels were read.
  ASSERT_TRUE(run("xdotool mouseup 1"));
  EXPECT_TRUE(runTask(std::move(task)).asArea());
}

TEST_F(OverlayX11Test, DraggedArea) {
  ASSERT_NO_FATAL_FAILURE(dragArea({200, 300}, {500, 450}));
  EXPECT_TRUE(x.keyboardFree());
}

TEST_F(OverlayX11Test, ClickedWindow) {
  QWidget window;
  window.setWindowTitle("pick me");
  window.setGeometry(300, 200, 400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(100);
  // The result names the window by its X id, so this is the number to expect.
  const quint32 id = quint32(window.winId());
  // The windows come from the real desktop here, so the click is matched against what is on the
  // screen.
  host.setWindowSource(&onScreenWindows);

  ASSERT_TRUE(run("xdotool mousemove 50 50"));
  auto task = overlay->begin(SelectionMode::window, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  ASSERT_TRUE(run("xdotool mousemove 10 10 click 1"));  // nothing below: ignored
  // A click that hits no window must leave the selection open for the next one.
  EXPECT_TRUE(overlay->isPending());
  // The middle of the window, which spans 300 to 700 across and 200 to 500 down. The pause lets
  // the overlay take in the move before the click.
  ASSERT_TRUE(run("xdotool mousemove 500 350 sleep 0.05 click 1"));
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::window(id));
}

TEST_F(OverlayX11Test, KeysReachTheOverlayWhileOurWindowHasFocus) {
  QWidget window;
  window.setGeometry(300, 200, 400, 300);
  window.show();
  window.activateWindow();
  // The focus has to be on our window first, or the test would not show that the overlay's grab
  // wins over it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(run("xdotool mousemove 700 700"));
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  ASSERT_TRUE(run("xdotool key Escape"));
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  EXPECT_TRUE(x.keyboardFree());
}

// The server drops a grab whose window is unmapped; the screen grab of a held selection takes
// our panels off for a moment, and keys must still reach the overlay afterwards.
TEST_F(OverlayX11Test, KeysStillReachTheOverlayAfterItsPanelsWereTakenOff) {
  ASSERT_TRUE(run("xdotool mousemove 700 700"));
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  std::vector<QWindow*> panels;
  // Panels that are not shown are left out: mapping them later would bring up windows the overlay
  // keeps hidden.
  for (OverlayView* v : overlay->views())
    if (v->window()->isVisible()) panels.push_back(v->window()->windowHandle());
  ASSERT_FALSE(panels.empty());
  for (QWindow* w : panels) x.setMapped(w->winId(), false);
  // Qt has to notice the loss first. Otherwise the wait for exposure below could pass on the old
  // state, before the windows are back.
  ASSERT_TRUE(test::eventually([&] { return !panels.front()->isExposed(); }));
  for (QWindow* w : panels) x.setMapped(w->winId(), true);
  for (QWindow* w : panels) ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Each probe that finds the keyboard free gives it back at once, so the overlay can still take
  // it between two tries.
  ASSERT_TRUE(test::eventually([&] { return !x.keyboardFree(); })) << "the grab was taken again";
  ASSERT_TRUE(run("xdotool key Escape"));
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  EXPECT_TRUE(x.keyboardFree());
}

TEST_F(OverlayX11Test, PanelsAboveTheOverlayStayAbove) {
  FloatingPanel bubble(PanelLevel::AboveOverlay);
  FloatingPanel toast(PanelLevel::Status);
  // Both panels are raised before the overlay begins, so the overlay has to find its place between
  // them.
  for (FloatingPanel* p : {&bubble, &toast}) {
    p->setGeometry(100, 100, 120, 120);
    p->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  }
  QTest::qWait(100);  // the panels' own restacking is done
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  const auto order = x.stacking();
  // Gives a window's place from the bottom, so a larger number is nearer the viewer. A window that
  // is not a direct child of the root gets the size of the list, above all others.
  auto at = [&](QWidget* w) {
    return std::find(order.begin(), order.end(), xcb_window_t(w->winId())) - order.begin();
  };
  OverlayPanel* panel = overlay->panel(displayIDOfScreen(QGuiApplication::screens().at(0)))->panel;
  // The status panel goes under the overlay's panel and the other one stays over it.
  EXPECT_LT(at(&toast), at(panel));
  EXPECT_GT(at(&bubble), at(panel));
  // Ends the selection without input, so the task can be run to its end before the fixture goes.
  overlay->complete(SelectionResult::cancelled());
  runTask(std::move(task));
}

TEST_F(OverlayX11Test, TwoDisplaysDragOnTheSecond) {
  if (oneDisplay()) GTEST_SKIP() << "needs two monitors";
  const QRect second = pixelRect(QGuiApplication::screens().at(1));
  ASSERT_NO_FATAL_FAILURE(
      dragArea(second.topLeft() + QPointF(100, 120), second.topLeft() + QPointF(701, 333)));
}

TEST_F(OverlayX11Test, TwoDisplaysUnplugRebuildsAndCancels) {
  if (oneDisplay()) GTEST_SKIP() << "needs two monitors";
  // Listens before the display is switched off, so a rebuild that comes at once is not missed.
  QSignalSpy rebuilt(overlay.get(), &SelectionOverlay::panelsRebuilt);
  // Taken now, because the screen object is gone once the display is off.
  const quint32 second = displayIDOfScreen(QGuiApplication::screens().at(1));
  ASSERT_TRUE(run("xrandr --output DUMMY1 --off"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 1; }, 5000));
  // Qt drops the screen first and the overlay rebuilds its panels after that, so each has its own
  // wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuilt.isEmpty(); }, 5000));
  EXPECT_FALSE(overlay->panel(second));
  // The overlay must still work on the display that is left.
  ASSERT_NO_FATAL_FAILURE(dragArea({100, 100}, {300, 200}));

  // Plugged in again while selecting: the selection is cancelled and both panels are back.
  auto task = overlay->begin(SelectionMode::area, Clock::now());
  ASSERT_NO_FATAL_FAILURE(waitShown());
  ASSERT_TRUE(run("xrandr --output DUMMY1 --mode 1920x1080_b --pos 1920x0"));
  // No key or click is sent, so only the change of displays can have ended this selection.
  EXPECT_EQ(runTask(std::move(task)), SelectionResult::cancelled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screens().size() == 2; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->views().size() == 2; }, 5000));
  EXPECT_TRUE(x.keyboardFree());
  // The second display's place is read again, since its screen object is a new one, and a full
  // drag shows that its new panel takes input.
  ASSERT_NO_FATAL_FAILURE(
      dragArea(pixelRect(QGuiApplication::screens().at(1)).topLeft() + QPointF(10, 10),
               pixelRect(QGuiApplication::screens().at(1)).topLeft() + QPointF(90, 70)));
}
