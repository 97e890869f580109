#pragma once

#include "Orvixel/core/Subsystems.h"
#include "Orvixel/editor/InlineAnnotation.h"
#include "Orvixel/overlay/SelectionResult.h"
#include "platform/geometry/ScreenInfo.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QScreen>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvixel {

class CaptureEngine;
class SelectionOverlay;
class OverlayHost;

// One display as the capture commands see it: its identifier, frame in global points (y up) and
// pixels per point. `screen` is null for displays of a test double.
struct CaptureScreen {
  DisplayID id = 0;
  QRectF frame;
  double scale = 1;
  QPointer<QScreen> screen;
};

// A full picture of each display by identifier, taken before the overlay opens.
using FrozenStills = QHash<quint32, QImage>;

// What the capture commands need of the desktop: pixels, the selection overlay, the desktop
// cover, the displays, the pointer and the held modifier keys. The program uses the system
// implementation over the engine, the overlay and the screen geometry; tests use a double.
// Main thread.
class CaptureDevices {
 public:
  virtual ~CaptureDevices() = default;

  // Pixels of a display-local rectangle (none: the whole display); throws CaptureError.
  virtual QCoro::Task<QImage> captureDisplay(DisplayID id, std::optional<QRectF> rect,
                                             bool showsCursor) = 0;
  // The same for one of a series of grabs (a scrolling capture's frames), which must not make
  // our panels flicker: they stay on screen and are left out by redrawing what lies beneath.
  // Doubles that do not tell the two apart take it as a display capture.
  virtual QCoro::Task<QImage> captureFrame(DisplayID id, std::optional<QRectF> rect,
                                           bool showsCursor) {
    return captureDisplay(id, std::move(rect), showsCursor);
  }
  // One window alone and its pixels per point; throws CaptureError.
  virtual QCoro::Task<std::pair<QImage, double>> captureWindow(quint32 windowID) = 0;
  // Re-reads the list of displays and windows; never fails.
  virtual QCoro::Task<> refreshShareableContent() = 0;

  // True while the overlay waits for an answer or is held open.
  virtual bool overlayBusy() const = 0;
  virtual QCoro::Task<SelectionResult> select(SelectionMode mode, StartInstant start,
                                              std::optional<SelectionRecordingPick> pick,
                                              FrozenStills stills, bool keepOpen) = 0;
  virtual void closeOverlay() = 0;
  // Takes the pictures the overlay will show under its dimming ahead of the next selection.
  virtual void prepareSelection() {}
  // Inline annotation on the area the overlay holds open (globalRect in points, y up); none when
  // cancelled. The overlay is closed when it completes. Not a coroutine itself: it takes its
  // arguments before the caller's await begins.
  virtual QCoro::Task<std::optional<InlineResult>> annotate(const QImage& image, double scale,
                                                            DisplayID id, QRectF globalRect,
                                                            const InlineCapture& capture) = 0;

  // The nested desktop cover.
  virtual void showCover(bool force) = 0;
  virtual void hideCover() = 0;
  // Completes once a shown cover has been up for 80 ms; at once without one.
  virtual QCoro::Task<> waitForCover() = 0;

  // The displays in list order (the main display first).
  virtual std::vector<CaptureScreen> screens() const = 0;
  virtual std::optional<CaptureScreen> screenForDisplay(DisplayID id) const = 0;
  // The display holding the pointer, else the main one; none without displays.
  virtual std::optional<CaptureScreen> screenUnderMouse() const = 0;
  // The pointer in global points.
  virtual QPointF pointer() const = 0;
  // The modifier keys held right now.
  virtual Qt::KeyboardModifiers modifiers() const = 0;
  // A window image laid on the display's desktop picture; the input when it cannot draw.
  virtual QImage windowBackdrop(const QImage& image, const CaptureScreen& screen, double scale) = 0;
  // An on-screen window's frame in global points; none when it is not on screen.
  virtual std::optional<QRectF> windowFrame(quint32 windowID) const = 0;
};

// An area the user dragged, on a display that is still connected.
struct SelectedArea {
  SelectionResult::Area area;
  CaptureScreen screen;
  // The area from its display's top-left corner (y down), as captureDisplay takes it.
  QRectF localRect() const;
};

// Asks for an area (no stills, not held open); none when the overlay is busy, the user
// cancelled or the display went away.
QCoro::Task<std::optional<SelectedArea>> selectArea(CaptureDevices& devices, StartInstant start);

// The desktop of this session: the capture engine, the selection overlay over the system host,
// the shared desktop cover and Qt's screens.
class SystemCaptureDevices : public CaptureDevices {
 public:
  explicit SystemCaptureDevices(CaptureEngine& engine);
  ~SystemCaptureDevices() override;

  SelectionOverlay& overlay() const { return *overlay_; }

  QCoro::Task<QImage> captureDisplay(DisplayID id, std::optional<QRectF> rect,
                                     bool showsCursor) override;
  QCoro::Task<QImage> captureFrame(DisplayID id, std::optional<QRectF> rect,
                                   bool showsCursor) override;
  QCoro::Task<std::pair<QImage, double>> captureWindow(quint32 windowID) override;
  QCoro::Task<> refreshShareableContent() override;
  bool overlayBusy() const override;
  QCoro::Task<SelectionResult> select(SelectionMode mode, StartInstant start,
                                      std::optional<SelectionRecordingPick> pick,
                                      FrozenStills stills, bool keepOpen) override;
  void closeOverlay() override;
  void prepareSelection() override;
  QCoro::Task<std::optional<InlineResult>> annotate(const QImage& image, double scale, DisplayID id,
                                                    QRectF globalRect,
                                                    const InlineCapture& capture) override;
  void showCover(bool force) override;
  void hideCover() override;
  QCoro::Task<> waitForCover() override;
  std::vector<CaptureScreen> screens() const override;
  std::optional<CaptureScreen> screenForDisplay(DisplayID id) const override;
  std::optional<CaptureScreen> screenUnderMouse() const override;
  QPointF pointer() const override;
  Qt::KeyboardModifiers modifiers() const override;
  QImage windowBackdrop(const QImage& image, const CaptureScreen& screen, double scale) override;
  std::optional<QRectF> windowFrame(quint32 windowID) const override;

  static CaptureScreen describe(QScreen* screen);

 private:
  CaptureEngine& engine_;
  std::unique_ptr<OverlayHost> host_;
  std::unique_ptr<SelectionOverlay> overlay_;
};

}  // namespace orvixel
