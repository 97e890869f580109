/*
 * Ties the capture subsystem together: it builds the parts, forwards many commands to them and
 * runs the area, previous-area, fullscreen and window captures itself. Those enter through the
 * gate, obtain an image from a frozen still or the live screen, and pass it with its scale and
 * start time to the delivery. Rectangles arrive in global points with y pointing up and are turned
 * into display-local ones with y pointing down before pixels are cut or grabbed. An area selection
 * kept open for inline annotation must be closed on the paths that end before annotate is reached.
 */
#include "Orvixel/capture/CaptureController.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureCommandGate.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/capture/RestoreCommands.h"
#include "Orvixel/capture/TextCapture.h"
#include "Orvixel/core/DropShadow.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/RecordingPanels.h"
#include "Orvixel/core/Unavailable.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/QuickAccessShellAdapter.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"

#include <cmath>

namespace orvixel {
namespace {

// Global y points up here, so QRectF::top() is the lower edge on screen. For a frame from 0 to
// 100, y = 100 is inside and y = 0 is not, which gives a shared edge between stacked displays to
// just one of them.
bool containsPoint(const QRectF& frame, const QPointF& p) {
  // Left edge inclusive, right exclusive; above the bottom edge up to and including the top.
  return p.x() >= frame.left() && p.x() < frame.left() + frame.width() && p.y() > frame.top() &&
         p.y() <= frame.top() + frame.height();
}

}  // namespace

// Moves the rectangle to the display's origin and flips y, measuring down from the display's upper
// edge. For a frame at (1440, 0) of 1920 x 1080 and a rectangle at (1540, 880) of 300 x 100, the
// upper edges are 1080 and 980, so the result is (100, 100, 300, 100). Normalizing first allows
// for rectangles with negative width or height.
QRectF displayLocalRect(const QRectF& globalRect, const QRectF& frame) {
  const QRectF g = globalRect.normalized();
  const double frameMaxY = frame.y() + frame.height();
  const double rectMaxY = g.y() + g.height();
  return QRectF(g.x() - frame.x(), frameMaxY - rectMaxY, g.width(), g.height());
}

QImage cutFromStill(const QImage& still, const QRectF& frame, const QRectF& localRect) {
  if (still.isNull() || frame.width() <= 0) return {};
  // Pixels per point, taken from the still itself: 3840 pixels across a frame 1920 points wide
  // give 2. The same factor serves for both axes.
  const double factor = still.width() / frame.width();
  const QRectF scaled(localRect.x() * factor, localRect.y() * factor, localRect.width() * factor,
                      localRect.height() * factor);
  // Edges are rounded outwards so that partly covered pixels stay in. At factor 2, a rectangle
  // from x = 10.3 to 15.3 spans 20.6 to 30.6 and becomes pixels 20 up to 31, a width of 11.
  const int left = int(std::floor(scaled.left()));
  const int top = int(std::floor(scaled.top()));
  const int right = int(std::ceil(scaled.right()));
  const int bottom = int(std::ceil(scaled.bottom()));
  // Rounding or the selection itself can reach past the image, and QImage::copy would fill such
  // parts with blank pixels. A rectangle wholly outside leaves nothing and gives a null image.
  const QRect cut = QRect(left, top, right - left, bottom - top).intersected(still.rect());
  if (cut.isEmpty()) return {};
  return still.copy(cut);
}

namespace {

// The arguments are taken by value because the coroutine can outlive the call that made it; the
// devices are held as a plain pointer and must stay alive until it ends. A null image from either
// source becomes none.
QCoro::Task<std::optional<QImage>> recaptureTask(CaptureDevices* devices, DisplayID id,
                                                 QRectF frame, QImage still, QRectF globalRect) {
  const QRectF local = displayLocalRect(globalRect, frame);
  if (!still.isNull()) {
    // With a still, the live display is not consulted, even when the cut comes out empty, so a
    // changed selection keeps showing the frozen moment.
    QImage cut = cutFromStill(still, frame, local);
    if (cut.isNull()) co_return std::nullopt;
    co_return cut;
  }
  co_await devices->waitForCover();
  QImage image = co_await devices->captureDisplay(id, local, false);
  if (image.isNull()) co_return std::nullopt;
  co_return image;
}

}  // namespace

InlineCapture recaptureArea(CaptureDevices& devices, DisplayID id, const QRectF& frame,
                            const QImage& still) {
  CaptureDevices* owner = &devices;
  // A plain lambda that starts a separate coroutine: the task gets its own copies and does not
  // depend on the closure still existing while it is suspended. The still is captured too, so its
  // pixels live as long as this callback does.
  return [owner, id, frame, still](QRectF globalRect) {
    return recaptureTask(owner, id, frame, still, globalRect);
  };
}

CaptureAction captureActionFor(InlineAction action) {
  switch (action) {
    case InlineAction::done:
      return CaptureAction::standard;
    case InlineAction::copy:
      return CaptureAction::copy;
    case InlineAction::save:
      return CaptureAction::save;
    case InlineAction::upload:
      return CaptureAction::upload;
    case InlineAction::editor:
      return CaptureAction::annotate;
  }
  // Reached just for a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new action is not mapped.
  return CaptureAction::standard;
}

CaptureController::CaptureController(Library& library, Parts parts, QObject* parent)
    : QObject(parent),
      library_(library),
      access_(library),
      devices_(std::move(parts.devices)),
      prompts_(std::move(parts.prompts)),
      uploads_(std::move(parts.uploads)),
      editor_(std::move(parts.editor)),
      gif_(std::move(parts.gif)),
      timers_(std::move(parts.timers)),
      panels_(std::move(parts.panels)) {
  // Uploads, editor, GIF encoder and timers get substitutes when absent, and panels_ may remain
  // null. Devices and prompts have no substitute: they are dereferenced below and must be
  // supplied.
  if (!uploads_) uploads_ = std::make_unique<UnavailableUploads>();
  if (!editor_) editor_ = std::make_unique<UnavailableEditor>();
  if (!gif_) gif_ = std::make_unique<UnavailableGifEncoder>();
  if (!timers_) timers_ = std::make_shared<QtTimerSource>();
  // The order matters from here on, since each part receives references to earlier ones: the
  // actions need the filled-in neighbours, the delivery needs actions and text, and the restore
  // and area commands need the delivery.
  text_ = std::make_unique<TextCapture>(*devices_, library_);
  gate_ = std::make_unique<CaptureCommandGate>(*devices_, *prompts_);
  connect(gate_.get(), &CaptureCommandGate::commandFinished, this,
          &CaptureController::commandFinished);
  actions_ = std::make_unique<CaptureActions>(
      CaptureActions::Neighbours{library_, access_, *devices_, *prompts_, *uploads_, *editor_,
                                 *gif_},
      timers_);
  delivery_ = std::make_unique<CaptureDelivery>(library_, *prompts_, *editor_, *actions_, *text_);
  restore_ =
      std::make_unique<RestoreCommands>(library_, *prompts_, *editor_, *actions_, *delivery_);
  area_ = std::make_unique<AreaCommands>(*devices_, panels_.get(), *prompts_, *delivery_, *text_);
  quickAdapter_ = std::make_unique<QuickAccessShellAdapter>(actions_->quickAccess());
}

CaptureController::~CaptureController() = default;

orvixel::QuickAccessController& CaptureController::quickAccess() const {
  return actions_->quickAccess();
}

// The shell has its own QuickAccessController type, and the adapter presents the cards owned by
// the actions through it.
shell::QuickAccessController& CaptureController::quick() {
  return *quickAdapter_;
}

void CaptureController::restoreLast() {
  restore_->restoreLast();
}
void CaptureController::annotateLast() {
  restore_->annotateLast();
}
void CaptureController::annotateFile() {
  restore_->annotateFile();
}
void CaptureController::annotateClipboard() {
  restore_->annotateClipboard();
}
void CaptureController::saveAllCards() {
  restore_->saveAllCards();
}

// This and the forwarders below hand back the inner task directly instead of awaiting it, so they
// add no coroutine of their own.
QCoro::Task<> CaptureController::captureText(bool oneLine, StartInstant start) {
  return area_->captureText(oneLine, start);
}
QCoro::Task<> CaptureController::selfTimer(StartInstant start) {
  return area_->selfTimer(start);
}
QCoro::Task<> CaptureController::captureScrolling(StartInstant start) {
  return area_->captureScrolling(start);
}
QCoro::Task<CaptureController::PickedArea> CaptureController::pickArea(
    SelectionRecordingPick pick) {
  return area_->pickArea(std::move(pick));
}
QCoro::Task<std::optional<std::pair<QImage, double>>> CaptureController::captureAreaImage() {
  return area_->captureAreaImage();
}

void CaptureController::withScreenPermission(shell::CaptureOperation operation) {
  gate_->withScreenPermission(std::move(operation));
}

// ---- Area and previous area ---------------------------------------------------------------------

QCoro::Task<FrozenStills> CaptureController::freezeDisplays() {
  // Displays are grabbed one after another. One that throws or yields a null image is left out of
  // the map, and captureArea later reads the missing entry as a null still and grabs live.
  FrozenStills stills;
  for (const CaptureScreen& screen : devices_->screens()) {
    try {
      QImage still = co_await devices_->captureDisplay(screen.id, std::nullopt, false);
      if (!still.isNull()) stills.insert(screen.id, still);
    } catch (...) {
      // That display is captured live instead.
    }
  }
  co_return stills;
}

void CaptureController::prepareSelection() {
  // A desktop cover about to go up or frozen stills change what the overlay shows: those
  // selections take their pictures when the command runs.
  if (gate_->overlayBusy() || defaults().boolValue(key::hideDesktopIcons) ||
      defaults().boolValue(key::freezeScreen))
    return;
  devices_->prepareSelection();
}

QCoro::Task<> CaptureController::captureArea(CaptureAction action, StartInstant start) {
  if (gate_->overlayBusy()) co_return;
  FrozenStills stills;
  // Stills are taken before the selection opens, so the overlay itself is not in them.
  if (defaults().boolValue(key::freezeScreen)) stills = co_await freezeDisplays();
  // The selection stays on screen for inline annotation on it.
  const bool keepOpen =
      action == CaptureAction::standard && defaults().boolValue(key::inlineAnnotate);
  const SelectionResult result =
      co_await devices_->select(SelectionMode::area, start, std::nullopt, stills, keepOpen);
  const SelectionResult::Area* area = result.asArea();
  // Without an area there is nothing to deliver, and the previous area stays as it was.
  if (!area) co_return;
  const std::optional<CaptureScreen> screen = devices_->screenForDisplay(area->displayID);
  if (!screen) {
    // A held selection whose display is gone would keep every later selection from opening.
    if (keepOpen) devices_->closeOverlay();
    co_return;
  }
  const QRectF local = displayLocalRect(area->globalRect, area->screenFrame);
  // Remembered before any pixel is taken, so a failed capture still leaves it.
  savePreviousArea(PreviousArea{area->displayID, local});

  QImage image;
  const QImage still = stills.value(area->displayID);
  if (!still.isNull()) {
    image = cutFromStill(still, area->screenFrame, local);
    if (image.isNull()) {
      // The selection is still on screen when keepOpen is set, so leaving without an image has to
      // close it here.
      if (keepOpen) devices_->closeOverlay();
      co_return;
    }
  } else {
    try {
      // A live grab has to wait for the desktop cover, otherwise the picture could be taken before
      // it is in place. A still was taken earlier and skips the wait.
      co_await devices_->waitForCover();
      image = co_await devices_->captureDisplay(screen->id, local, false);
    } catch (...) {
      // Closing comes before the rethrow, so that the overlay is gone when the gate reports the
      // failure.
      if (keepOpen) devices_->closeOverlay();
      throw;
    }
  }
  if (!keepOpen) {
    co_await delivery_->deliverCapture(image, start, action, screen->scale);
    co_return;
  }
  // Gets the same still as the first cut, so a selection changed during annotation is cut from the
  // same picture; with a null still it is grabbed live again.
  const InlineCapture recapture = recaptureArea(*devices_, screen->id, area->screenFrame, still);
  const std::optional<InlineResult> answer = co_await devices_->annotate(
      image, screen->scale, area->displayID, area->globalRect, recapture);
  // No answer means the annotation was abandoned: nothing is delivered and no use is counted.
  if (!answer) co_return;
  Usage::record(UsageEvent::inlineAnnotate);
  // The pointer refers to a local of this coroutine, which stays alive because the call is
  // awaited.
  co_await deliverInline(&*answer, start, screen->scale);
}

QCoro::Task<> CaptureController::deliverInline(const InlineResult* answer, StartInstant start,
                                               double scale) {
  EditorModel& model = *answer->model;
  // Image and document are copied out of the model before the first suspension, so delivery works
  // on what the user finished with.
  const QImage base = model.base();
  const EditorDocument document = model.doc();
  std::optional<QImage> rendered;
  // The backdrop alone is no annotation.
  if (!document.annotations.empty()) rendered = renderToImage(document, base, model.effects());
  const CaptureAction mapped = captureActionFor(answer->action);
  // Without annotations, or when rendering gives nothing, the unmarked base goes out under the
  // chosen action, so the capture is not lost.
  if (!rendered || rendered->isNull()) {
    co_await delivery_->deliverCapture(base, start, mapped, scale);
  } else if (answer->action == InlineAction::editor) {
    // For the editor the base image is delivered, with the document and the rendered picture
    // beside it, so that the annotations are not merged into the base. The other actions receive
    // the flattened picture.
    const std::optional<InlineEdit> edited = InlineEdit{document, *rendered};
    co_await delivery_->deliverCapture(base, start, CaptureAction::annotate, scale, edited);
  } else {
    co_await delivery_->deliverCapture(*rendered, start, mapped, scale);
  }
}

void CaptureController::capturePreviousArea() {
  const std::optional<PreviousArea> stored = loadPreviousArea();
  std::optional<CaptureScreen> screen;
  std::optional<QRectF> rect;
  if (stored) screen = devices_->screenForDisplay(stored->displayID);
  // The display may have shrunk since: only the part still on it is asked for.
  if (screen) rect = clipToDisplay(stored->rect, screen->frame.size());
  // Nothing stored, the display gone, or no part of the area left on it: the command turns into an
  // ordinary area selection and is counted as one.
  if (!screen || !rect) {
    Usage::record(UsageEvent::captureArea);
    withScreenPermission(
        [this](StartInstant start) { return captureArea(CaptureAction::standard, start); });
    return;
  }
  Usage::record(UsageEvent::capturePrevious);
  // Area and scale are fixed now and copied into the operation, which may still be running after
  // this function has returned.
  const PreviousArea area{screen->id, *rect};
  const double scale = screen->scale;
  withScreenPermission(
      [this, area, scale](StartInstant start) { return capturePrevious(area, scale, start); });
}

QCoro::Task<> CaptureController::capturePrevious(PreviousArea area, double scale,
                                                 StartInstant start) {
  // A failure here or in the grab is not caught; it travels up to the gate, which shows it.
  co_await devices_->waitForCover();
  QImage image = co_await devices_->captureDisplay(area.displayID, area.rect, false);
  co_await delivery_->deliverCapture(std::move(image), start, CaptureAction::standard, scale);
}

// ---- Fullscreen and window ----------------------------------------------------------------------

QCoro::Task<> CaptureController::captureFullscreen(StartInstant start) {
  // The screen is settled before the wait, so moving the pointer to another display meanwhile does
  // not change the target.
  const std::optional<CaptureScreen> screen = devices_->screenUnderMouse();
  if (!screen) co_return;
  co_await devices_->waitForCover();
  // No rectangle stands for the whole display. This is the one grab here whose last argument
  // follows the cursor preference; the others pass false.
  QImage image = co_await devices_->captureDisplay(screen->id, std::nullopt,
                                                   defaults().boolValue(key::shotCursor));
  co_await delivery_->deliverCapture(std::move(image), start, CaptureAction::standard,
                                     screen->scale);
}

std::optional<CaptureScreen> CaptureController::backdropScreen() const {
  const std::vector<CaptureScreen> screens = devices_->screens();
  const QPointF pointer = devices_->pointer();
  for (const CaptureScreen& screen : screens)
    if (containsPoint(screen.frame, pointer)) return screen;
  // A pointer outside all frames falls back to the first screen. None is returned just when there
  // are no screens.
  if (!screens.empty()) return screens.front();
  return std::nullopt;
}

QCoro::Task<> CaptureController::captureWindow(StartInstant start) {
  if (gate_->overlayBusy()) co_return;
  const SelectionResult result =
      co_await devices_->select(SelectionMode::window, start, std::nullopt, {}, false);
  const SelectionResult::Window* window = result.asWindow();
  if (!window) co_return;
  // Read once, right after the pick: Alt leaves out the shadow, Shift the backdrop.
  const Qt::KeyboardModifiers held = devices_->modifiers();
  // The scale comes with the window image, not from a screen, and is used for the shadow, the
  // backdrop and the delivery alike.
  const std::pair<QImage, double> grabbed = co_await devices_->captureWindow(window->windowID);
  QImage image = grabbed.first;
  const double scale = grabbed.second;
  // The shadow has to come before the backdrop: it is drawn around the bare window, and the
  // backdrop then takes in window and shadow together. In the other order the shadow would
  // surround the backdrop.
  if (defaults().boolValue(key::windowShadow) && !(held & Qt::AltModifier))
    image = addDropShadow(image, scale);
  if (defaults().stringValue(key::windowBackground) == QLatin1String("wallpaper") &&
      !(held & Qt::ShiftModifier)) {
    // Without a screen the image is delivered without a backdrop instead of failing.
    if (const auto screen = backdropScreen())
      image = devices_->windowBackdrop(image, *screen, scale);
  }
  co_await delivery_->deliverCapture(std::move(image), start, CaptureAction::standard, scale);
}

std::vector<shell::RecentUpload> CaptureController::recentUploads(int limit) {
  std::vector<shell::RecentUpload> out;
  // A record without a share link still gets an entry, with an empty string as its link.
  for (const CaptureRecord& record : library_.store().recentUploads(limit))
    out.push_back({Library::fileNameForRecord(record), record.shareUrl.value_or(QString())});
  return out;
}

}  // namespace orvixel
