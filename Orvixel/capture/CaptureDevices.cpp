/*
 * Carries out what the capture commands ask of the desktop by forwarding each request to the
 * capture engine, the selection overlay, the shared desktop cover or the screen helpers. The
 * overlay and its host are created once and serve each selection and inline annotation, so their
 * open or pending state is shared between commands. Screens leave here as value snapshots, looked
 * up afresh on each call. An area selection runs through the overlay first, then its display is
 * looked up, and the result converts itself to the display-local rectangle a grab takes.
 */
#include "Orvixel/capture/CaptureDevices.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/DesktopCover.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/overlay/OverlaySystemHost.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "Orvixel/overlay/WindowInfo.h"

#include <QGuiApplication>

namespace orvixel {

// The host stays in a variable of its concrete type until its window source is set. Moving the
// pointer into host_ leaves the object where it is, so the reference the overlay was given stays
// valid. host_ is declared before overlay_, so the overlay is destroyed first.
SystemCaptureDevices::SystemCaptureDevices(CaptureEngine& engine) : engine_(engine) {
  auto host = std::make_unique<OverlaySystemHost>();
  host->setWindowSource(&onScreenWindows);
  overlay_ = std::make_unique<SelectionOverlay>(*host);
  host_ = std::move(host);
}

// Defined here because the header only forward-declares the host and overlay types, and unique_ptr
// needs them complete to delete them.
SystemCaptureDevices::~SystemCaptureDevices() = default;

QCoro::Task<QImage> SystemCaptureDevices::captureDisplay(DisplayID id, std::optional<QRectF> rect,
                                                         bool showsCursor) {
  // Every display is treated as sRGB on this desktop.
  co_return co_await engine_.captureDisplay(id, rect, std::nullopt, showsCursor);
}

QCoro::Task<QImage> SystemCaptureDevices::captureFrame(DisplayID id, std::optional<QRectF> rect,
                                                       bool showsCursor) {
  return engine_.captureFrame(id, std::move(rect), showsCursor);
}

QCoro::Task<std::pair<QImage, double>> SystemCaptureDevices::captureWindow(quint32 windowID) {
  co_return co_await engine_.captureWindow(windowID);
}

QCoro::Task<> SystemCaptureDevices::refreshShareableContent() {
  co_await engine_.refreshShareableContent();
}

bool SystemCaptureDevices::overlayBusy() const {
  return overlay_->isPending() || overlay_->isOpen();
}

QCoro::Task<SelectionResult> SystemCaptureDevices::select(
    SelectionMode mode, StartInstant start, std::optional<SelectionRecordingPick> pick,
    FrozenStills stills, bool keepOpen) {
  co_return co_await overlay_->begin(mode, start, std::move(pick), std::move(stills), keepOpen);
}

void SystemCaptureDevices::closeOverlay() {
  overlay_->close();
}

void SystemCaptureDevices::prepareSelection() {
  overlay_->prefetchBackdrops();
}

QCoro::Task<std::optional<InlineResult>> SystemCaptureDevices::annotate(
    const QImage& image, double scale, DisplayID id, QRectF globalRect,
    const InlineCapture& capture) {
  return orvixel::annotate(*overlay_, image, scale, id, globalRect, capture);
}

void SystemCaptureDevices::showCover(bool force) {
  showDesktopCover(force);
}

void SystemCaptureDevices::hideCover() {
  hideDesktopCover();
}

QCoro::Task<> SystemCaptureDevices::waitForCover() {
  co_await waitForDesktopCover();
}

// Callers turn a null screen into none before calling this.
CaptureScreen SystemCaptureDevices::describe(QScreen* screen) {
  return CaptureScreen{displayIDOfScreen(screen), frameOfScreen(screen), scaleOfScreen(screen),
                       screen};
}

std::vector<CaptureScreen> SystemCaptureDevices::screens() const {
  std::vector<CaptureScreen> out;
  for (QScreen* screen : screenList()) out.push_back(describe(screen));
  return out;
}

std::optional<CaptureScreen> SystemCaptureDevices::screenForDisplay(DisplayID id) const {
  // The qualifier picks the free function; the bare name would find this member.
  QScreen* screen = orvixel::screenForDisplay(id);
  if (!screen) return std::nullopt;
  return describe(screen);
}

std::optional<CaptureScreen> SystemCaptureDevices::screenUnderMouse() const {
  QScreen* screen = orvixel::screenUnderMouse();
  if (!screen) return std::nullopt;
  return describe(screen);
}

QPointF SystemCaptureDevices::pointer() const {
  return mouseLocation();
}

Qt::KeyboardModifiers SystemCaptureDevices::modifiers() const {
  return QGuiApplication::queryKeyboardModifiers();
}

std::optional<QRectF> SystemCaptureDevices::windowFrame(quint32 windowID) const {
  for (const WindowInfo& window : onScreenWindows()) {
    // The window list measures y downwards, so the frame is converted to global points before it
    // is returned.
    if (window.id == windowID) return fromTopDown(window.frame);
  }
  return std::nullopt;
}

QImage SystemCaptureDevices::windowBackdrop(const QImage& image, const CaptureScreen& screen,
                                            double scale) {
  // The pointer is also null once Qt has destroyed the screen, so a display unplugged since the
  // snapshot gives the plain image.
  if (!screen.screen) return image;
  return Wallpaper::windowBackdrop(image, screen.screen, scale);
}

// On a display spanning y 0 to 900 with its left edge at 0, an area at x 100 spanning y 600 to 700
// starts at (100, 200) locally.
QRectF SelectedArea::localRect() const {
  return displayLocalRect(area.globalRect, area.screenFrame);
}

QCoro::Task<std::optional<SelectedArea>> selectArea(CaptureDevices& devices, StartInstant start) {
  if (devices.overlayBusy()) co_return std::nullopt;
  const FrozenStills noStills;
  const SelectionResult result =
      co_await devices.select(SelectionMode::area, start, std::nullopt, noStills, false);
  // Points into result, which must therefore live until the area is copied into the answer.
  const SelectionResult::Area* area = result.asArea();
  if (!area) co_return std::nullopt;
  // Looked up after the wait, since the display can disappear while the user is dragging.
  const std::optional<CaptureScreen> screen = devices.screenForDisplay(area->displayID);
  if (!screen) co_return std::nullopt;
  co_return SelectedArea{*area, *screen};
}

}  // namespace orvixel
