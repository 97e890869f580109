/*
 * Checks screen capture over X11 by putting windows of known colour on the real display and
 * comparing the pixels, window lists, signals and stream frames that come back. Some windows are
 * Qt widgets of this process; others are made over separate xcb connections, so that they count as
 * another client's. Window positions are in root coordinates and grabs in display coordinates, so
 * the tests subtract the display's origin. Changes to the screen need time or a round trip to the
 * server before they can be read, hence the settling and waiting between steps.
 */
#include "platform/screen/X11ScreenStream.h"
#include "platform/screen/XcbProperty.h"
#include "platform/screen/XcbScreenSource.h"
#include "tests/support/XTestWindow.h"
#include "tests/support/XdoTool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <xcb/composite.h>

#include <unistd.h>

#include <mutex>

namespace orvixel {
namespace {

// Handles Qt's events for at least 15 x 15 = 225 ms, so that freshly shown windows get painted and
// the server and window manager can catch up.
void settle() {
  for (int i = 0; i < 15; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(15);
  }
}

using test::onScreen;
using test::paintSolid;
using test::showSolid;

// Drops the top byte, so colours compare without alpha or padding. The expected qRgb values are
// masked the same way, since qRgb sets that byte to 0xff.
QRgb rgbAt(const QImage& image, QPoint p) {
  return image.pixel(p) & 0xffffff;
}

class XcbScreenSourceTest : public testing::Test {
 protected:
  XcbScreenSource source;
  // Uses EXPECT because ASSERT needs a void function. With no displays, value(0) gives a default
  // DisplayInfo instead of reading out of range.
  DisplayInfo display() {
    auto c = source.content();
    EXPECT_FALSE(c.displays.isEmpty());
    return c.displays.value(0);
  }
};

// A recording's frames name what changed: a round window drawn anew shows as a change inside its
// frame and nowhere else, and an unchanged screen as none.
TEST_F(XcbScreenSourceTest, StreamFramesNameTheChangedPartOfTheScreen) {
  ASSERT_TRUE(source.available());
  auto w = showSolid(QColor(20, 120, 200), QRect(300, 200, 180, 180));
  // The mask leaves the corners of the 180 x 180 square outside the window.
  w->setMask(QRegion(w->rect(), QRegion::Ellipse));
  settle();
  const DisplayInfo d = display();
  // Changed regions are compared in display coordinates, so the display's origin is taken off.
  const QRect area = onScreen(*w).translated(-d.frame.topLeft());
  // Guards `changed` and `complete`, which the frame callback writes while the test reads them.
  std::mutex lock;
  QRegion changed;
  int complete = 0;
  X11ScreenStream stream(source);
  StreamSettings settings;
  settings.target = {StreamTarget::Kind::display, d.id, {}, 0};
  settings.showsCursor = false;
  settings.keptWindows = {uint32_t(w->winId())};
  stream.start(settings,
               [&](StreamFrame frame) {
                 if (frame.status != FrameStatus::complete) return;
                 std::lock_guard hold(lock);
                 changed += frame.changed;
                 ++complete;
               },
               {});
  // Takes the lock itself, so it must not be called with the lock held: std::mutex is not
  // recursive.
  auto completeFrames = [&] {
    std::lock_guard hold(lock);
    return complete;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return completeFrames() >= 1; }, 3000));
  settle();
  {
    std::lock_guard hold(lock);
    changed = QRegion();  // the first frame is whole; what the window's showing left
  }
  // Nothing is drawn in this time, so any region gathered would be a false change.
  QTest::qWait(300);
  {
    std::lock_guard hold(lock);
    EXPECT_TRUE(changed.isEmpty()) << changed.boundingRect().width();
  }
  paintSolid(w.get(), QColor(230, 200, 40));
  w->repaint();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard hold(lock);
        return changed.contains(area.center());
      },
      3000));
  // Lets late frames of the same repaint arrive, so that the checks below see the whole of what
  // was reported.
  QTest::qWait(200);
  stream.stop();
  std::lock_guard hold(lock);
  EXPECT_TRUE(area.contains(changed.boundingRect())) << changed.boundingRect().x();
  // For a height of 180 this is 84 pixels below the centre, still inside the circle of radius 90.
  // The change thus has to reach almost to its lower edge.
  EXPECT_TRUE(changed.contains(area.center() + QPoint(0, area.height() / 2 - 6)));
}

TEST_F(XcbScreenSourceTest, DisplayGrabShowsExactPixelsAtFullSize) {
  ASSERT_TRUE(source.available());
  auto w = showSolid(QColor(200, 40, 30), QRect(120, 110, 240, 160));
  const DisplayInfo d = display();
  const QRect r = onScreen(*w).translated(-d.frame.topLeft());

  const QImage whole = source.grabDisplay(d, QRect(QPoint(0, 0), d.frame.size()), false, {});
  EXPECT_EQ(whole.size(), d.frame.size());
  // The margin of 10 moves the window's first pixel to (10, 10) and its last to (240 + 9, 160 +
  // 9). Those corners and the middle at (130, 90) are probed, so a shift by one pixel would show.
  const QImage part = source.grabDisplay(d, r.adjusted(-10, -10, 10, 10), false, {});
  EXPECT_EQ(part.size(), r.size() + QSize(20, 20));
  for (QPoint p : {QPoint(10, 10), QPoint(r.width() + 9, r.height() + 9), QPoint(130, 90)})
    EXPECT_EQ(rgbAt(part, p), qRgb(200, 40, 30) & 0xffffff) << p.x() << "," << p.y();
  EXPECT_EQ(rgbAt(whole, r.center()), qRgb(200, 40, 30) & 0xffffff);
}

// A window the X server paints itself (its background pixel), as it paints what other clients
// draw with core requests: the padding byte of such pixels is whatever the server leaves there.
class ServerPaintedWindow {
 public:
  ServerPaintedWindow(uint32_t pixel, QRect geometry) : c_(xcb_connect(nullptr, nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    // X reads the values in the order of their mask bits, so the background pixel comes before
    // override-redirect. The 1 keeps the window manager from framing or moving the window, which
    // the fixed probe points rely on.
    const uint32_t values[] = {pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, int16_t(geometry.x()),
                      int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id_);
    // The reply is sent after the server has handled the earlier requests, so the window exists
    // and is mapped from here on.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    settle();
  }
  // Closing the connection makes the server destroy the window, so it lasts as long as this
  // object.
  ~ServerPaintedWindow() { xcb_disconnect(c_); }
  uint32_t id() const { return id_; }

 private:
  xcb_connection_t* c_;
  xcb_window_t id_ = 0;
};

TEST_F(XcbScreenSourceTest, GrabsOfOpaqueWindowsAreOpaque) {
  // Opaque grabs are drawn onto translucent canvases (card pictures, scaled copies): a pixel that
  // kept a zero padding byte would vanish there.
  const ServerPaintedWindow window(0x00c82810, QRect(400, 150, 160, 120));
  const DisplayInfo d = display();
  // The probe is the middle of the window. The screen grab starts 20 pixels up and left of it, at
  // (460, 190), which is (60, 40) inside the window, so both images below show the same piece.
  const QPoint probe = QPoint(480, 210) - d.frame.topLeft();
  const QImage screen =
      source.grabDisplay(d, QRect(probe - QPoint(20, 20), QSize(40, 40)), false, {});
  const QImage alone = source.grabWindow(window.id()).image;
  for (const QImage& image : {screen, alone.copy(QRect(60, 40, 40, 40))}) {
    ASSERT_EQ(image.size(), QSize(40, 40));
    // Reads the stored pixel with its top byte, which rgbAt would mask away. The background
    // 0x00c82810 is (200, 40, 16), and qRgb demands 0xff above it.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(20))[20], qRgb(200, 40, 16));
    QImage canvas(image.size(), QImage::Format_RGBA8888_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 40, 40), image, QRectF(0, 0, 40, 40));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(20, 20), QColor(200, 40, 16));
  }
}

// The region lies half on the display: 50 columns inside its right edge and 50 beyond. Column 80
// is 30 pixels past the edge, where the grab must be filled with black and not cut short.
TEST_F(XcbScreenSourceTest, RegionBeyondTheDisplayIsBlackAndExactSize) {
  const DisplayInfo d = display();
  const QRect region(d.frame.width() - 50, 10, 100, 40);
  const QImage image = source.grabDisplay(d, region, false, {});
  ASSERT_EQ(image.size(), QSize(100, 40));
  EXPECT_EQ(rgbAt(image, QPoint(80, 20)), 0u);
}

TEST_F(XcbScreenSourceTest, LeftOutWindowShowsWhatLiesBeneath) {
  auto below = showSolid(QColor(20, 160, 40), QRect(200, 200, 300, 300));
  auto above = showSolid(QColor(30, 30, 220), QRect(260, 260, 120, 120),
                         Qt::WindowStaysOnTopHint | Qt::Tool);
  const DisplayInfo d = display();
  // The middle of the upper window, which also lies over the lower one. It lands at (100, 100) in
  // the region, so the two grabs differ there only by the window left out.
  const QPoint probe = onScreen(*above).center() - d.frame.topLeft();
  const QRect region(probe - QPoint(100, 100), QSize(200, 200));

  const QImage with = source.grabDisplay(d, region, false, {});
  EXPECT_EQ(rgbAt(with, QPoint(100, 100)), qRgb(30, 30, 220) & 0xffffff);
  const QImage without = source.grabDisplay(d, region, false, {uint32_t(above->winId())});
  EXPECT_EQ(rgbAt(without, QPoint(100, 100)), qRgb(20, 160, 40) & 0xffffff);
  EXPECT_EQ(without.size(), region.size());
}

TEST_F(XcbScreenSourceTest, ContentListsOurWindowsWithOwnerAndLayer) {
  auto normal = showSolid(QColor(90, 90, 90), QRect(50, 50, 200, 120));
  auto raised =
      showSolid(QColor(10, 10, 10), QRect(80, 80, 100, 60), Qt::WindowStaysOnTopHint | Qt::Tool);
  const auto c = source.content();
  const auto* n = c.window(uint32_t(normal->winId()));
  const auto* r = c.window(uint32_t(raised->winId()));
  // The lookup gives null for an id that is not listed, so both are checked before use.
  ASSERT_TRUE(n && r);
  EXPECT_EQ(n->pid, getpid());
  EXPECT_EQ(n->layer, windowlayer::kNormal);
  EXPECT_EQ(r->layer, windowlayer::kAbove);
  EXPECT_TRUE(c.applications.contains(getpid()));
  EXPECT_LT(c.windows.indexOf(*r), c.windows.indexOf(*n));  // front to back
}

// The cover lies over (20, 20) to (80, 80) of the target, so the probe at (40, 40) tells the
// window's own pixels from those on screen.
TEST_F(XcbScreenSourceTest, WindowGrabIsTheWindowAloneAndGoneWhenClosed) {
  auto target = showSolid(QColor(240, 200, 20), QRect(300, 300, 220, 140));
  auto cover = showSolid(QColor(0, 0, 0), QRect(320, 320, 60, 60), Qt::WindowStaysOnTopHint);
  // Kept aside because the widget is gone when the closed window is looked up.
  const uint32_t id = uint32_t(target->winId());
  const WindowGrab grab = source.grabWindow(id);
  EXPECT_EQ(grab.image.size(), QSize(220, 140));
  EXPECT_EQ(grab.frame.size(), QSize(220, 140));
  EXPECT_EQ(rgbAt(grab.image, QPoint(40, 40)), qRgb(240, 200, 20) & 0xffffff);  // under `cover`

  target.reset();
  settle();
  EXPECT_FALSE(source.content().window(id));
  // A grab of a window that has gone must throw, and with the kind that says so. An empty image
  // would reach the FAIL.
  try {
    source.grabWindow(id);
    FAIL() << "a closed window was grabbed";
  } catch (const ScreenError& e) {
    EXPECT_EQ(e.kind(), ScreenError::Kind::WindowGone);
  }
}

TEST_F(XcbScreenSourceTest, RootBackgroundIsListedAndGrabbedOnItsOwn) {
  // Another client sets a background picture the way desktop programs do.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels,
                    screen->height_in_pixels);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t colour = 0x00336699;
  xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &colour);
  const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
  const xcb_atom_t atom = xcb::internAtom(c, "_XROOTPMAP_ID");
  // The property holds the pixmap's id as a single 32-bit item, not the picture itself.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom, XCB_ATOM_PIXMAP, 32, 1,
                      &pixmap);
  // A round trip, so that the server has the picture and the property before the source reads its
  // content.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  auto front = showSolid(QColor(255, 255, 255), QRect(0, 0, 300, 300));
  const auto content = source.content();
  ASSERT_FALSE(content.windows.isEmpty());
  // Windows are listed front to back, so the background comes last.
  EXPECT_EQ(content.windows.last().layer, windowlayer::kDesktopBackground);
  const QImage image =
      source.grabDisplayIncluding(content.displays[0], {content.windows.last().id});
  EXPECT_EQ(image.size(), content.displays[0].frame.size());
  EXPECT_EQ(rgbAt(image, QPoint(10, 10)), 0x336699u);  // the window in front is not drawn

  xcb_delete_property(c, screen->root, atom);
  xcb_free_pixmap(c, pixmap);
  xcb_disconnect(c);
}

TEST_F(XcbScreenSourceTest, WorkspaceAndBackgroundChangesAreSignalled) {
  // The spies are connected before the changes, or a signal could be missed. The desktop needs a
  // window manager with at least two workspaces.
  QSignalSpy desktop(&source, &ScreenSource::currentDesktopChanged);
  QSignalSpy background(&source, &ScreenSource::backgroundChanged);
  ASSERT_TRUE(test::xdotool({"set_desktop", "1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.count() > 0; }, 3000));
  // Goes back to the first workspace, so that later tests find the desktop as before.
  ASSERT_TRUE(test::xdotool({"set_desktop", "0"}));

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t atom = xcb::internAtom(c, "_XROOTPMAP_ID");
  const uint32_t none = 0;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom, XCB_ATOM_PIXMAP, 32, 1, &none);
  xcb_delete_property(c, screen->root, atom);
  // No reply is awaited here, so the requests would stay in xcb's buffer without the flush.
  xcb_flush(c);
  EXPECT_TRUE(QTest::qWaitFor([&] { return background.count() > 0; }, 3000));
  xcb_disconnect(c);
}

// Whether the server keeps the window's pixels off-screen, as a second client sees it.
bool keptOffScreen(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // The Composite extension expects its version to be agreed before other requests, and naming a
  // window's pixmap needs at least 0.2.
  free(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // The server can name a pixmap only for a mapped window that is redirected off-screen and
  // answers others with an error. The checked form hands that error back here.
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
  const bool named = !error;
  free(error);
  if (named) xcb_free_pixmap(c, pixmap);
  xcb_disconnect(c);
  return named;
}

// The root's child that holds `window` (the window manager's frame of a managed window).
uint32_t topLevelOf(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // Climbs from parent to parent until the root is next. A failed query ends the climb with the
  // last window reached.
  for (;;) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) break;
    const bool top = tree->parent == tree->root;
    const uint32_t parent = tree->parent;
    free(tree);
    if (top) break;
    window = parent;
  }
  xcb_disconnect(c);
  return window;
}

// A plain test without the fixture, whose source would exist before the first window. Here one
// window is older than the source and one newer, so both the windows found at the start and those
// that come later are covered.
TEST(XcbScreenSourceRedirection, OtherClientsWindowsAreKeptOffScreenButNotOurPanels) {
  const ServerPaintedWindow before(0x00204060, QRect(40, 40, 80, 60));
  XcbScreenSource source;
  settle();
  const ServerPaintedWindow after(0x00604020, QRect(140, 40, 80, 60));
  auto framed = showSolid(QColor(90, 90, 90), QRect(240, 40, 80, 60));
  // Bypassing the window manager leaves the panel unframed, a direct child of the root.
  auto panel = showSolid(QColor(10, 10, 10), QRect(340, 40, 80, 60),
                         Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::Tool);
  settle();
  EXPECT_TRUE(keptOffScreen(before.id()));
  EXPECT_TRUE(keptOffScreen(after.id()));
  // Shows that the window manager did frame the window; otherwise the next check would not be
  // about a frame.
  EXPECT_NE(topLevelOf(uint32_t(framed->winId())), uint32_t(framed->winId()));
  EXPECT_TRUE(keptOffScreen(topLevelOf(uint32_t(framed->winId()))));
  EXPECT_FALSE(keptOffScreen(uint32_t(panel->winId())));
  // Our managed window is still read whole while covered, from its frame's pixels.
  const auto cover = ServerPaintedWindow(0x00000000, QRect(260, 50, 30, 30));
  // With the window at (240, 40) the probe falls on (270, 60), under the black cover, so grey can
  // only come from the window's own pixels.
  EXPECT_EQ(rgbAt(source.grabWindow(uint32_t(framed->winId())).image, QPoint(30, 20)),
            qRgb(90, 90, 90) & 0xffffff);
}

}  // namespace
}  // namespace orvixel
