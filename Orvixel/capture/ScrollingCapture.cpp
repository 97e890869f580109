/*
 * Captures content taller than the screen by taking frames of one area repeatedly and stitching
 * them while the content scrolls. run is a coroutine that shows the border and control panel,
 * waits for the start, then loops: scroll if asked to, capture, stitch in the background, update
 * the model. The HUDModel is the shared state: the panels and the loop both act through it, and
 * its `finished` value ends the loop. Each stitching step is awaited before the next, so the
 * stitcher is never used by two threads at once.
 */
#include "Orvixel/capture/ScrollingCapture.h"

#include "Orvixel/capture/HUDModel.h"
#include "Orvixel/capture/HUDPanel.h"
#include "Orvixel/capture/Stitcher.h"
#include "Orvixel/core/RecordingPanels.h"
#include "platform/core/Error.h"
#include "platform/core/Tasks.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/input/SyntheticPointer.h"
#include "platform/log/Loggers.h"
#include "platform/ui/KeyPanel.h"

#include <QPointer>

#include <cmath>

namespace orvixel {
namespace {

// A QPointer clears itself when run destroys its model, so current() gives null once the capture
// is over.
QPointer<HUDModel>& currentModel() {
  static QPointer<HUDModel> model;
  return model;
}

// What one stitching step hands back to the loop.
struct Step {
  Stitcher::Result result;
  std::optional<QImage> preview;
  int height;
};

}  // namespace

ScrollingCapture::ScrollingCapture(CaptureDevices& devices, RecordingPanels& panels,
                                   SyntheticPointer& pointer, ShowToast toast)
    : devices_(devices), panels_(panels), pointer_(pointer), toast_(std::move(toast)) {}

HUDModel* ScrollingCapture::current() {
  return currentModel();
}

QRectF ScrollingCapture::hudFrame(QSizeF size, const QRectF& area, const QRectF& visible) {
  const double w = size.width(), h = size.height();
  // In global points, y up: an area's minimum y is its bottom edge.
  const double areaTop = area.y() + area.height();
  const double visibleTop = visible.y() + visible.height();
  // Tries 12 points below the area, then above it, then inside its bottom edge. With a visible
  // range of 0 to 900 and a panel 40 high, an area at 100 gives 48. An area from 30 to 330 would
  // give -22, so the panel goes to 342; one filling the whole height gets 12.
  double y = area.y() - h - 12;
  if (y < visible.y()) y = areaTop + 12;
  if (y + h > visibleTop) y = std::max(area.y(), visible.y()) + 12;
  double x = area.center().x() - w / 2;
  x = std::max(x, visible.x() + 8);
  // The right limit is applied last, so it wins when the panel is too wide for both margins.
  x = std::min(visible.x() + visible.width() - w - 8, x);
  return {x, y, w, h};
}

QRectF ScrollingCapture::previewFrame(const QRectF& area, const QRectF& visible) {
  const double w = 180;
  const double ph = std::min({520.0, visible.height() - 40, area.height()});
  const double visibleRight = visible.x() + visible.width();
  // Right of the area if it fits, else left of it, else at the visible right edge, over the area
  // if need be. With the visible range 0 to 1920, an area from 1200 to 1800 would end the preview
  // at 1994, so it moves to x = 1006.
  double x = area.x() + area.width() + 14;
  if (x + w > visibleRight) x = area.x() - 14 - w;
  if (x < visible.x()) x = visibleRight - w - 14;
  // The tops line up, as y points upwards; the limits below then keep the preview on the visible
  // screen.
  double y = area.y() + area.height() - ph;
  y = std::max(y, visible.y() + 8);
  y = std::min(visible.y() + visible.height() - ph - 8, y);
  return {x, y, w, ph};
}

void ScrollingCapture::postScroll(double distance) {
  // Fractions are dropped toward zero in both directions.
  const int d = int(std::trunc(distance));
  if (!pointer_.scroll(d)) return;
  captureLog().info(QStringLiteral("auto-scroll %1 pt").arg(d));
}

void ScrollingCapture::startAutoScroll(HUDModel& model) {
  const QPointF c = model.area().center();
  // The pointer goes to the middle of the area so that the wheel events reach the content there. X
  // uses its own pixel coordinates, hence the conversion.
  if (!pointer_.moveTo(toXPixels(c).toPoint())) {
    // Without synthetic input (no XTest) there is nothing to turn the wheel with.
    captureLog().info(QStringLiteral("auto-scroll: synthetic input not available"));
    toast_(QStringLiteral("Auto-Scroll isn't available"),
           QStringLiteral("Scroll it yourself, then press Return"), 5);
    return;
  }
  // run compares the real pointer with this position to notice the user taking over.
  model.setPointer(c);
  model.setAutoScroll(true);
}

QCoro::Task<std::optional<QImage>> ScrollingCapture::run(CaptureScreen screen, QRectF area,
                                                         QRectF localRect) {
  std::unique_ptr<AreaBorder> border = panels_.makeBorder();
  border->show(area);
  // Declared before the panels that refer to it, so it is destroyed after them.
  auto model = std::make_unique<HUDModel>();
  model->setArea(area);
  currentModel() = model.get();
  const QRectF visible = screen.screen ? visibleFrameOfScreen(screen.screen) : screen.frame;
  std::unique_ptr<KeyPanel> hud =
      makeHUDPanel(*model, area, visible, [this, m = model.get()] { startAutoScroll(*m); });
  std::unique_ptr<FloatingPanel> preview;
  // Every way out below calls this. The preview does not exist until the capture starts, hence the
  // test.
  auto tearDown = [&] {
    border->hide();
    hud->orderOut();
    if (preview) preview->orderOut();
  };

  while (!model->started() && !model->finished()) co_await sleepFor(std::chrono::milliseconds(50));
  // `finished` is an optional: having a value means ended, and the value says whether to keep the
  // image. Before the start there is nothing to keep, so either value returns no image.
  if (model->finished()) {
    tearDown();
    co_return std::nullopt;
  }

  preview = makePreviewPanel(*model, area, visible);
  // Shared with the background closures, so a step still running keeps the stitcher alive.
  auto stitcher = std::make_shared<Stitcher>();
  int lossStreak = 0;
  int unchanged = 0;
  // Set once auto-scroll has added a frame; it tells the end of the content from content that
  // never moved.
  bool autoProgress = false;
  const double areaHeight = area.height();

  while (!model->finished()) {
    if (model->autoScroll()) {
      const QPointF now = devices_.pointer();
      const QPointF put = model->pointer().value_or(now);
      // More than 3 points away from where it was put means the user moved the pointer, and
      // auto-scroll yields.
      if (model->pointer() && std::hypot(now.x() - put.x(), now.y() - put.y()) > 3) {
        model->setAutoScroll(false);
        captureLog().info(QStringLiteral("auto-scroll: pointer moved, stopping"));
      } else if (lossStreak < 4) {
        // While frames match, each step scrolls 35% of the area's height. After the first loss it
        // goes back 20% to regain overlap: at 600 points, 210 forward and 120 back. The second and
        // third losses only wait and try again; the fourth ends auto-scroll.
        if (lossStreak == 0) postScroll(0.35 * areaHeight);
        if (lossStreak == 1) postScroll(-0.2 * areaHeight);
        // Gives the content time to react and settle before the frame is taken.
        co_await sleepFor(std::chrono::milliseconds(400));
      } else {
        model->setAutoScroll(false);
        toast_(QStringLiteral("Auto-Scroll lost its place"),
               QStringLiteral("Scroll back up a little yourself, then go on"), 4);
      }
    }

    QImage frame;
    try {
      // One of a series: our panels stay on screen rather than flicker at every frame.
      frame = co_await devices_.captureFrame(screen.id, localRect, false);
    } catch (...) {
      // The panels must not stay on screen when the capture fails; the error still goes to the
      // caller.
      tearDown();
      throw;
    }
    auto stitch = [stitcher, frame] {
      const Stitcher::Result r = stitcher->add(frame);
      std::optional<QImage> p;
      // Only a frame that changed the result needs a new preview; otherwise the model keeps the
      // old one.
      if (r == Stitcher::Result::added || r == Stitcher::Result::full) p = stitcher->preview();
      return Step{r, std::move(p), stitcher->height()};
    };
    const Step step = co_await runInBackground(std::move(stitch));
    captureLog().info(QStringLiteral("scrolling frame: %1 auto %2 height %3")
                          .arg(toString(step.result))
                          .arg(model->autoScroll() ? 1 : 0)
                          .arg(step.height));
    if (step.preview) model->setPreview(step.preview);
    // The stitcher counts pixels and the model points: 3000 pixels at scale 2 are 1500.
    model->setHeight(int(step.height / screen.scale));

    switch (step.result) {
      case Stitcher::Result::added:
        model->setLost(false);
        if (model->autoScroll()) autoProgress = true;
        unchanged = 0;
        lossStreak = 0;
        break;
      // Unchanged frames also end a loss streak, since the place is known again.
      case Stitcher::Result::same:
        ++unchanged;
        lossStreak = 0;
        // When the count reaches six during auto-scroll, the content is taken to have ended if
        // scrolling had worked before, and the capture finishes by itself. Otherwise scrolling has
        // no effect here and is handed to the user. Testing for equality keeps the message from
        // repeating.
        if (unchanged == 6 && model->autoScroll()) {
          if (autoProgress) {
            model->setFinished(true);
          } else {
            model->setAutoScroll(false);
            toast_(QStringLiteral("Auto-Scroll couldn't scroll this"),
                   QStringLiteral("Scroll it yourself, then press Return"), 4);
          }
        }
        break;
      case Stitcher::Result::lost:
        model->setLost(true);
        ++lossStreak;
        break;
      case Stitcher::Result::full:
        model->setFull(true);
        // Reaching the height limit still keeps the image; the user is told after the loop.
        model->setFinished(true);
        break;
    }
    // Manual scrolling needs frames in quick succession to overlap; auto-scroll has its own wait
    // above.
    if (!model->autoScroll()) co_await sleepFor(std::chrono::milliseconds(15));
  }

  // A value of false is a cancel, and what was stitched is dropped.
  if (!*model->finished()) {
    tearDown();
    co_return std::nullopt;
  }
  if (model->full()) {
    toast_(QStringLiteral("Scrolling capture stopped"),
           QStringLiteral("Images are limited to %1 pixels tall").arg(Stitcher::kHeightLimit), 2.5);
  }
  auto finish = [stitcher] { return stitcher->finalImage(); };
  // Building the full image can take a while, so it leaves the main thread free; the panels stay
  // up until it is done.
  std::optional<QImage> image = co_await runInBackground(std::move(finish));
  tearDown();
  // Frames were stitched but the result could not be allocated: a failure, not a cancel.
  if (!image && stitcher->height() > 0)
    throw Error(QStringLiteral("The stitched image is too large to be made."));
  // With nothing stitched, this is an empty result without an error.
  co_return image;
}

}  // namespace orvixel
