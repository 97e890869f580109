/*
 * Runs the capture commands that begin with an area choice, as coroutines that suspend while the
 * user selects or a countdown runs. Self-timer and scrolling capture end in deliverCapture, text
 * capture is handed on whole, and captureAreaImage returns the picture to its caller instead. A
 * cancelled selection or countdown ends the command quietly. The references taken by the
 * constructor must stay valid until every started task has finished.
 */
#include "Orvixel/capture/AreaCommands.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/capture/CapturePrompts.h"

#include "Orvixel/capture/ScrollingCapture.h"
#include "Orvixel/capture/ShutterSound.h"
#include "Orvixel/capture/TextCapture.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/RecordingPanels.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/SyntheticPointer.h"
#include "platform/log/Loggers.h"

namespace orvixel {
namespace {

StartInstant now() {
  return std::chrono::steady_clock::now();
}

}  // namespace

AreaCommands::AreaCommands(CaptureDevices& devices, RecordingPanels* panels,
                           CapturePrompts& prompts, CaptureDelivery& delivery, TextCapture& text)
    : devices_(devices), panels_(panels), prompts_(prompts), delivery_(delivery), text_(text) {}

QCoro::Task<> AreaCommands::captureText(bool oneLine, StartInstant start) {
  co_await text_.captureText(oneLine, start);
}

// Order matters: the area is chosen first, the countdown runs over it, and only then are the
// pixels read, so the picture shows the screen as it is after the wait.
QCoro::Task<> AreaCommands::selfTimer(StartInstant start) {
  if (!panels_) {
    captureLog().info(QStringLiteral("self-timer not available"));
    co_return;
  }
  const std::optional<SelectedArea> selected = co_await selectArea(devices_, start);
  if (!selected) co_return;
  const int seconds = defaults().intValue(QString::fromLatin1(key::selfTimerSeconds));
  const QRectF over = selected->area.globalRect;
  if (!co_await panels_->countdown(over, seconds)) co_return;
  const bool cursor = defaults().boolValue(QString::fromLatin1(key::shotCursor));
  const QImage image =
      co_await devices_.captureDisplay(selected->screen.id, selected->localRect(), cursor);
  // The timing line measures from the end of the countdown.
  co_await delivery_.deliverCapture(image, now(), CaptureAction::standard, selected->screen.scale);
}

QCoro::Task<> AreaCommands::captureScrolling(StartInstant) {
  if (!panels_) {
    captureLog().info(QStringLiteral("scrolling capture not available"));
    co_return;
  }
  const PickedArea picked =
      co_await pickArea(SelectionRecordingPick{std::nullopt, QStringLiteral("capture")});
  if (!picked.screen) co_return;
  co_await devices_.waitForCover();
  const CaptureScreen screen = *picked.screen;
  const QRectF local = displayLocalRect(picked.rect, screen.frame);
  // The run lives in this coroutine's frame, so it survives the suspension below; its toast
  // callback uses `this`, which must outlive it as well.
  ScrollingCapture run(devices_, *panels_, syntheticPointer(),
                       [this](const QString& title, const QString& detail, double seconds) {
                         prompts_.toast(title, detail, seconds);
                       });
  const std::optional<QImage> image = co_await run.run(screen, picked.rect, local);
  if (!image) co_return;
  co_await delivery_.deliverCapture(*image, now(), CaptureAction::standard, screen.scale);
}

// Not a coroutine itself: it moves the pick to the heap before the task starts, and the task's
// copy of the shared pointer keeps it alive across suspensions.
QCoro::Task<AreaCommands::PickedArea> AreaCommands::pickArea(SelectionRecordingPick pick) {
  return pickAreaTask(std::make_shared<const SelectionRecordingPick>(std::move(pick)));
}

// Reports failure as a PickedArea without a screen, which callers must test before using the
// rectangle. That covers a busy overlay, a cancelled selection, and a display or window that can
// no longer be found.
QCoro::Task<AreaCommands::PickedArea> AreaCommands::pickAreaTask(
    std::shared_ptr<const SelectionRecordingPick> pick) {
  if (devices_.overlayBusy()) co_return PickedArea{};
  const FrozenStills noStills;
  const std::optional<SelectionRecordingPick> recordingPick = *pick;
  const SelectionResult result =
      co_await devices_.select(SelectionMode::area, now(), recordingPick, noStills, false);
  if (const SelectionResult::Area* area = result.asArea()) {
    const std::optional<CaptureScreen> screen = devices_.screenForDisplay(area->displayID);
    if (!screen) co_return PickedArea{};
    co_return PickedArea{screen, area->globalRect};
  }
  const SelectionResult::Window* window = result.asWindow();
  if (!window) co_return PickedArea{};
  const std::optional<QRectF> frame = devices_.windowFrame(window->windowID);
  const std::vector<CaptureScreen> screens = devices_.screens();
  if (!frame || screens.empty()) co_return PickedArea{};
  // The screen holding the largest part of the window; ties keep the earlier screen.
  const CaptureScreen* best = &screens.front();
  // Below any real size, so the first screen is taken even with no overlap, and the strict
  // comparison keeps the earlier one on a tie. For a 1000x800 window at x 1500 across two
  // 1920-wide screens side by side, the parts are 420x800 and 580x800, so the second wins.
  double bestArea = -1;
  for (const CaptureScreen& s : screens) {
    const QRectF part = s.frame.intersected(*frame);
    const double size = part.isEmpty() ? 0 : part.width() * part.height();
    if (size > bestArea) {
      best = &s;
      bestArea = size;
    }
  }
  // The pick is clipped to the chosen screen: in that example it is 580 wide and starts at x 1920.
  const QRectF part = best->frame.intersected(*frame);
  // A window wholly off every screen is no pick.
  if (part.isEmpty()) co_return PickedArea{};
  co_return PickedArea{*best, part};
}

// A failed capture looks the same to the caller as a cancelled selection: both give nullopt, and
// neither plays the sound. On success the image comes with the scale of its screen.
QCoro::Task<std::optional<std::pair<QImage, double>>> AreaCommands::captureAreaImage() {
  const std::optional<SelectedArea> selected = co_await selectArea(devices_, now());
  if (!selected) co_return std::nullopt;
  QImage image;
  try {
    image = co_await devices_.captureDisplay(selected->screen.id, selected->localRect(), false);
  } catch (...) {
    co_return std::nullopt;
  }
  playShutterSound();
  co_return std::pair{image, selected->screen.scale};
}

}  // namespace orvixel
