/*
 * Answers the overlay's questions about the desktop by combining the platform's screen helpers, Qt
 * and direct XCB requests. Display changes from Qt all start one timer, whose timeout emits
 * displaysChanged. Window lists come from a callable set from outside, and a picture source set
 * the same way takes precedence over the built-in screen grab. Displays are described afresh on
 * each request, so no cached copy can go stale.
 */
#include "Orvixel/overlay/OverlaySystemHost.h"

#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/ScreenSource.h"
#include "platform/ui/PanelSystem.h"
#include "platform/ui/X11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace orvixel {

OverlaySystemHost::OverlaySystemHost(QObject* parent) : OverlayHost(parent) {
  changed_.setSingleShot(true);
  // With a zero interval the timer fires once control is back in the event loop, and starting it
  // again while it is pending doesn't add a second timeout. A new screen that also shifts its
  // neighbours therefore gives one signal.
  changed_.setInterval(0);
  connect(&changed_, &QTimer::timeout, this, &OverlayHost::displaysChanged);
  auto schedule = [this] { changed_.start(); };
  // A screen added later needs its own geometry and density connections, or its later changes
  // would go unnoticed.
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, schedule](QScreen* screen) {
    watch(screen);
    schedule();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, schedule);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, schedule);
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void OverlaySystemHost::watch(QScreen* screen) {
  // The overload without arguments is named explicitly, so the value a signal carries, such as the
  // density, can't be taken as the timer's interval.
  connect(screen, &QScreen::geometryChanged, &changed_, qOverload<>(&QTimer::start));
  connect(screen, &QScreen::physicalDotsPerInchChanged, &changed_, qOverload<>(&QTimer::start));
}

OverlayDisplay OverlaySystemHost::describe(QScreen* screen) {
  OverlayDisplay d;
  d.id = displayIDOfScreen(screen);
  d.frame = frameOfScreen(screen);
  d.scale = scaleOfScreen(screen);
  d.qtGeometry = screen->geometry();
  d.screen = screen;
  return d;
}

std::vector<OverlayDisplay> OverlaySystemHost::displays() const {
  std::vector<OverlayDisplay> out;
  for (QScreen* screen : screenList()) out.push_back(describe(screen));
  return out;
}

std::optional<OverlayDisplay> OverlaySystemHost::displayUnderPointer() const {
  QScreen* screen = screenUnderMouse();
  if (!screen) return std::nullopt;
  return describe(screen);
}

QPointF OverlaySystemHost::pointer() const {
  return mouseLocation();
}

double OverlaySystemHost::primaryScreenHeight() const {
  // The qualification selects the free function; the bare name would find this method and recurse
  // without end.
  return orvixel::primaryScreenHeight();
}

void OverlaySystemHost::warpPointer(QPointF topLeftGlobal) {
  // The point arrives with y growing downwards, is turned into y-up points and only then into X
  // pixels.
  const QPointF pixel = toXPixels(fromTopDown(topLeftGlobal));
  xcb_connection_t* c = x11::connection();
  if (!c) {
    QCursor::setPos(toQt(fromTopDown(topLeftGlobal)).toPoint());
    return;
  }
  // Qt's own warp takes whole logical pixels, too coarse for one device pixel at 2x.
  xcb_warp_pointer(c, XCB_NONE, x11::rootWindow(), 0, 0, 0, 0, qint16(std::lround(pixel.x())),
                   qint16(std::lround(pixel.y())));
  // XCB buffers requests, so without the flush the pointer might not move until something else is
  // sent.
  xcb_flush(c);
}

QList<WindowInfo> OverlaySystemHost::onScreenWindows() {
  return windowSource_ ? windowSource_() : QList<WindowInfo>{};
}

bool OverlaySystemHost::needsBackdrop() const {
  return !panelSystem().compositorRunning();
}

QImage OverlaySystemHost::backdrop(const OverlayDisplay& display) {
  // This comes before the screen check, so a given source is asked even when the display's screen
  // is gone.
  if (stillSource_) return stillSource_(display);
  if (!display.screen) return {};
  // The screen layer reads the root window through shared memory, several times faster than
  // Qt's own grab on large displays. Qt keeps a screen's top-left in X pixels.
  const QRect pixels(display.qtGeometry.topLeft(),
                     QSize(int(std::lround(display.qtGeometry.width() * display.scale)),
                           int(std::lround(display.qtGeometry.height() * display.scale))));
  // A display of 1440 x 900 points at scale 2 is read as 2880 x 1800 pixels. Only a ScreenError
  // leads to Qt's slower grab; other exceptions pass to the caller.
  try {
    const DisplayInfo info{display.id, display.screen->name(), pixels, display.scale};
    return screenSource().grabDisplay(info, QRect(QPoint(0, 0), pixels.size()), false, {});
  } catch (const ScreenError&) {
    return display.screen->grabWindow(0).toImage();
  }
}

bool OverlaySystemHost::grabKeyboard(QWindow* window) {
  return window && window->setKeyboardGrabEnabled(true);
}

void OverlaySystemHost::releaseKeyboard(QWindow* window) {
  if (window) window->setKeyboardGrabEnabled(false);
}

}  // namespace orvixel
