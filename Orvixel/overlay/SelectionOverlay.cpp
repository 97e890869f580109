/*
 * Runs one area or window selection at a time over a set of panels built ahead, one for each
 * display id, and returns the answer through a promise. A request first checks that the panels
 * still fit the displays, stores its promise in `continuation_`, shows the panels and then waits
 * on the future. The views report pointer positions and answers; an answer to a pending request
 * goes through `finishWith`, which removes the promise first, so a second answer finds nothing to
 * do. A new request is refused while a promise is pending or `isOpen_` is set, the state an area
 * answer can leave behind until `close`.
 */
#include "Orvixel/overlay/SelectionOverlay.h"

#include "Orvixel/overlay/OverlayKeyboardGrab.h"
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/OverlayView.h"
#include "platform/log/Loggers.h"
#include "platform/ui/FloatingPanel.h"

#include <QCoroFuture>
#include <QWindow>

#include <algorithm>
#include <exception>

namespace orvixel {

namespace {

// A prefetched picture older than this is no longer the screen the user asked about; the keys of
// a shortcut are normally up again within a few hundred milliseconds.
constexpr auto kPrefetchLife = std::chrono::milliseconds(1000);

// The window list's frames include their left and top edges but not their right and bottom
// ones, so a point on the line between two windows belongs to one of them only.
bool frameContains(const QRectF& frame, QPointF p) {
  // `QRectF::contains` would count the right and bottom edges as inside. With frames spanning x 0
  // to 100 and 100 to 200, x = 100 fails the first `<` and lands in the second frame.
  return p.x() >= frame.left() && p.x() < frame.right() && p.y() >= frame.top() &&
         p.y() < frame.bottom();
}

}  // namespace

QString describe(const SelectionResult& result) {
  if (const auto* area = result.asArea())
    return QStringLiteral("area(display %1, frame %2,%3 %4x%5, rect %6,%7 %8x%9)")
        .arg(area->displayID)
        .arg(area->screenFrame.x())
        .arg(area->screenFrame.y())
        .arg(area->screenFrame.width())
        .arg(area->screenFrame.height())
        .arg(area->globalRect.x())
        .arg(area->globalRect.y())
        .arg(area->globalRect.width())
        .arg(area->globalRect.height());
  if (const auto* window = result.asWindow())
    return QStringLiteral("window(%1)").arg(window->windowID);
  return QStringLiteral("cancelled");
}

SelectionOverlay::SelectionOverlay(OverlayHost& host, QObject* parent)
    : QObject(parent), host_(host) {
  prefetchExpiry_.setSingleShot(true);
  prefetchExpiry_.setInterval(kPrefetchLife);
  connect(&prefetchExpiry_, &QTimer::timeout, this, &SelectionOverlay::dropPrefetched);
  buildPanels();
  connect(&host_, &OverlayHost::displaysChanged, this, &SelectionOverlay::screensChanged);
}

// A request still waiting gets its cancel here. When the overlay is merely held open, `complete`
// does nothing, so the keyboard grab is released separately, before the panel windows it works
// with are deleted.
SelectionOverlay::~SelectionOverlay() {
  complete(SelectionResult::cancelled());
  keyboard_.reset();
  for (auto& [key, pair] : panels_) delete pair.panel;
}

QCoro::Task<SelectionResult> SelectionOverlay::begin(SelectionMode mode, Clock::time_point start,
                                                     std::optional<RecordingPick> recording,
                                                     Stills frozen, bool keepOpen) {
  // A second request must not replace the stored promise, or the first caller would lose its
  // answer.
  if (continuation_ || isOpen_) co_return SelectionResult::cancelled();
  // Compares ids and frames directly, so a change is noticed even when `displaysChanged` has not
  // been handled yet.
  if (builtFor_ != currentScreens()) {
    captureLog().info(
        QStringLiteral("overlay: screens changed since panels were built, rebuilding"));
    buildPanels();
  } else if (builtTranslucent_ == host_.needsBackdrop()) {
    // `builtTranslucent_` was stored as the negation of `needsBackdrop()`, so equal values mean
    // that the need has flipped: panels built with true no longer fit once a backdrop is needed
    // (true).
    captureLog().info(QStringLiteral("overlay: compositing changed, rebuilding"));
    buildPanels();
  }
  // The expiry timer fires only from the event loop and may be late, so the age is checked here as
  // well.
  if (Clock::now() - prefetchedAt_ > kPrefetchLife) dropPrefetched();
  recordingPick_ = std::move(recording);
  keepOpen_ = keepOpen;
  // The window list is read once per request and hovering works on that copy. In area mode it is
  // empty, so no window is ever found under the pointer.
  windows_ = mode == SelectionMode::window ? host_.onScreenWindows() : QList<WindowInfo>{};
  hovered_.reset();

  QPromise<SelectionResult> promise;
  promise.start();
  QFuture<SelectionResult> answer = promise.future();
  // Must be in place before `present`: `abandon` can only answer a promise stored here, and
  // without an answer the await below would never end.
  continuation_.emplace(std::move(promise));
  // Whatever fails while showing, the user gets the keyboard back and the caller an answer.
  try {
    present(mode, frozen, start);
  } catch (const std::exception& error) {
    captureLog().error(QStringLiteral("overlay: could not show the panels: %1").arg(error.what()));
    abandon();
  } catch (...) {
    captureLog().error(QStringLiteral("overlay: could not show the panels"));
    abandon();
  }
  // If showing failed, the future already holds the cancel. Only local state is used from here on,
  // so the overlay may be destroyed before the caller resumes.
  co_return co_await answer;
}

SelectionOverlay::ScreenMap SelectionOverlay::currentScreens() const {
  ScreenMap screens;
  for (const OverlayDisplay& display : host_.displays()) screens.emplace(display.id, display.frame);
  return screens;
}

void SelectionOverlay::prefetchBackdrops() {
  // Panels that `begin` would rebuild first would drop the pictures with them.
  if (continuation_ || isOpen_ || builtTranslucent_ || !host_.needsBackdrop() ||
      builtFor_ != currentScreens())
    return;
  dropPrefetched();
  for (const OverlayDisplay& display : host_.displays()) {
    QImage still = host_.backdrop(display);
    if (!still.isNull()) prefetched_.insert(display.id, std::move(still));
  }
  // Stamped after the last picture, so the time spent taking them does not count against their
  // life.
  prefetchedAt_ = Clock::now();
  prefetchExpiry_.start();
}

void SelectionOverlay::dropPrefetched() {
  prefetchExpiry_.stop();
  prefetched_.clear();
}

// Replaces all panels. The keyboard grab goes before the windows it refers to, and the old panels
// are deleted from the event loop because one of their handlers may still be running.
void SelectionOverlay::buildPanels() {
  dropPrefetched();
  builtFor_ = currentScreens();
  builtTranslucent_ = !host_.needsBackdrop();
  keyboard_.reset();
  for (auto& [key, pair] : panels_) {
    pair.panel->hide();
    pair.panel->deleteLater();
  }
  panels_.clear();
  for (const OverlayDisplay& display : host_.displays()) {
    auto* panel = new OverlayPanel(this, builtTranslucent_);
    if (display.screen && panel->windowHandle()) panel->windowHandle()->setScreen(display.screen);
    panel->setGeometry(display.qtGeometry);
    // Should two displays share an id, the later panel takes the entry and the earlier one is
    // deleted, so no panel is left without an owner in the map.
    auto [it, inserted] = panels_.try_emplace(display.id, Panel{panel, panel->view()});
    if (!inserted) {
      it->second.panel->deleteLater();
      it->second = Panel{panel, panel->view()};
    }
  }
  emit panelsRebuilt();
}

// Picks the picture for one display: the frozen still first, none if compositing shows the screen
// through, then the prefetched one, and a fresh capture last. `take` removes the prefetched
// picture, so it serves only once.
QImage SelectionOverlay::stillFor(const OverlayDisplay& display, const Stills& frozen) {
  const QImage still = frozen.value(display.id);
  if (!still.isNull()) return still;
  if (builtTranslucent_) return QImage();
  const QImage ahead = prefetched_.take(display.id);
  return ahead.isNull() ? host_.backdrop(display) : ahead;
}

void SelectionOverlay::present(SelectionMode mode, const Stills& frozen, Clock::time_point start) {
  // Read once, so that `stills[i]` belongs to `displays[i]` in both loops.
  const std::vector<OverlayDisplay> displays = host_.displays();
  // The pictures under the dimming are taken before any panel is on screen.
  std::vector<QImage> stills;
  for (const OverlayDisplay& display : displays) stills.push_back(stillFor(display, frozen));
  dropPrefetched();
  cursorPushed_ = true;
  for (size_t i = 0; i < displays.size(); ++i) {
    const auto it = panels_.find(displays[i].id);
    if (it == panels_.end()) {
      captureLog().error(QStringLiteral("overlay: no panel for display %1").arg(displays[i].id));
      continue;
    }
    showPanel(it->second, displays[i], mode, stills[i]);
  }
  // What must lie above the overlay (camera bubble, keystroke display) keeps its place.
  for (FloatingPanel* panel : FloatingPanel::stackingOrder())
    if (panel->level() > PanelLevel::Overlay) panel->raise();
  const auto under = host_.displayUnderPointer();
  auto key = under ? panels_.find(under->id) : panels_.end();
  // Without a panel under the pointer, Escape must still reach one of them.
  if (key == panels_.end())
    key = std::find_if(panels_.begin(), panels_.end(),
                       [](const auto& p) { return p.second.panel->isVisible(); });
  if (key != panels_.end()) {
    keyboard_ = std::make_unique<OverlayKeyboardGrab>(host_, key->second.panel->windowHandle());
    key->second.view->setFocus(Qt::OtherFocusReason);
    // Gives the view its pointer position without waiting for a mouse move. A fallback panel is
    // skipped, since the pointer is not on it.
    if (under && key->first == under->id) seedPointer(*under, key->second.view);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  captureLog().info(QStringLiteral("overlay visible %1 ms after hotkey").arg(elapsed.count()));
}

void SelectionOverlay::showPanel(const Panel& pair, const OverlayDisplay& display,
                                 SelectionMode mode, const QImage& still) {
  if (display.screen && pair.panel->windowHandle())
    pair.panel->windowHandle()->setScreen(display.screen);
  pair.panel->setGeometry(display.qtGeometry);
  // Configured before `show`, so the first paint already has the new selection's state.
  pair.view->configure(mode, display, still);
  pair.panel->show();
  pair.panel->raise();
}

void SelectionOverlay::seedPointer(const OverlayDisplay& display, OverlayView* view) {
  const QPointF pointer = host_.pointer();
  // With y upwards, `topLeft()` holds the smallest x and y, which is the display's bottom-left
  // corner. For a frame starting at (1920, 0), the pointer (2000, 50) becomes (80, 50) in the
  // view.
  if (display.frame.contains(pointer)) view->pointerMoved(pointer - display.frame.topLeft());
}

void SelectionOverlay::makeKey(OverlayView* view) {
  if (keyboard_) keyboard_->moveTo(view->window()->windowHandle());
  if (!view->inlineRect()) view->setFocus(Qt::OtherFocusReason);
}

void SelectionOverlay::finishWith(const SelectionResult& result, bool mayHold) {
  if (!continuation_) return;
  QPromise<SelectionResult> promise = std::move(*continuation_);
  // Cleared before `close`, so an event caused by hiding the panels cannot answer again.
  continuation_.reset();
  // Only an area can stay on screen; a window pick or a cancel closes the panels even with
  // `keepOpen_` set. `isOpen_` is set before the result is delivered, so the caller resumes with
  // the overlay already held.
  if (mayHold && keepOpen_ && result.asArea())
    isOpen_ = true;
  else
    close();
  // The caller resumes from the event loop, after the input handler that answered returns.
  promise.addResult(result);
  promise.finish();
}

void SelectionOverlay::complete(const SelectionResult& result) {
  finishWith(result, true);
}

void SelectionOverlay::abandon() {
  complete(SelectionResult::cancelled());
  // `complete` closes nothing when no request is pending, so panels already on screen are taken
  // down here.
  close();
}

void SelectionOverlay::pickHoveredWindow() {
  if (!hovered_) return;
  finishWith(SelectionResult::window(hovered_->id), false);
}

void SelectionOverlay::usePrevious() {
  if (!recordingPick_ || !recordingPick_->previous) return;
  finishWith(*recordingPick_->previous, true);
}

void SelectionOverlay::switchMode(SelectionMode mode) {
  windows_ = mode == SelectionMode::window ? host_.onScreenWindows() : QList<WindowInfo>{};
  // Forgetting the window keeps `updateHover` from returning early when the same one is found
  // again, so its highlight is set anew.
  hovered_.reset();
  for (OverlayView* view : views()) {
    view->setMode(mode);
    view->clearDrag();
    view->updateCursor();
    view->redraw();
  }
  updateHover(host_.pointer());
}

void SelectionOverlay::updateHover(QPointF globalPoint) {
  const double h = host_.primaryScreenHeight();
  // Window frames count y downwards from the top of the primary screen. With a height of 1080, a
  // pointer at y = 1000 becomes 80.
  const QPointF topLeft(globalPoint.x(), h - globalPoint.y());
  std::optional<WindowInfo> candidate;
  // The first match wins, so the order of the list decides between overlapping windows.
  for (const WindowInfo& window : windows_) {
    if (frameContains(window.frame, topLeft)) {
      candidate = window;
      break;
    }
  }
  if (candidate && hovered_ && candidate->id == hovered_->id) return;
  if (!candidate && !hovered_) return;
  hovered_ = candidate;
  std::optional<QRectF> highlight;
  if (candidate) {
    const QRectF& f = candidate->frame;
    // The frame's bottom edge becomes the smallest y: with h = 1080, a window from 100 to 400
    // downwards becomes y = 680 with height 300.
    highlight = QRectF(f.left(), h - f.bottom(), f.width(), f.height());
  }
  for (OverlayView* view : views()) {
    if (!view->display()) continue;
    // Every configured view gets the whole rectangle in its own coordinates, so a window lying
    // across two displays is highlighted on both.
    view->setWindowHighlight(
        highlight ? std::optional<QRectF>(highlight->translated(-view->display()->frame.topLeft()))
                  : std::nullopt);
    view->redraw();
  }
}

// Leaves `continuation_` alone: a pending request has to be ended through `complete`, which
// answers it as well. The panels are only hidden and serve the next selection.
void SelectionOverlay::close() {
  isOpen_ = false;
  cursorPushed_ = false;
  keyboard_.reset();
  for (auto& [key, pair] : panels_) {
    pair.panel->hide();
    pair.view->clearForClose();
  }
}

// The returned pointers hold until the panels are next rebuilt, which `panelsRebuilt` announces.
std::optional<SelectionOverlay::Panel> SelectionOverlay::panel(quint32 displayID) const {
  const auto it = panels_.find(displayID);
  if (it == panels_.end()) return std::nullopt;
  return it->second;
}

bool SelectionOverlay::inlineKeyDown(QKeyEvent* event) {
  if (!inline_) return false;
  // The session may end itself while it handles the key.
  const std::shared_ptr<OverlayInline> session = inline_;
  return session->keyDown(event);
}

bool SelectionOverlay::keyboardGrabbed() const {
  return keyboard_ && keyboard_->isHeld();
}

std::vector<OverlayView*> SelectionOverlay::views() const {
  std::vector<OverlayView*> out;
  for (const auto& [key, pair] : panels_) out.push_back(pair.view);
  return out;
}

void SelectionOverlay::screensChanged() {
  // Does nothing for a held selection, whose `isOpen_` stays set through the rebuild.
  complete(SelectionResult::cancelled());
  // The panels are rebuilt before inline annotation hears of its end: its caller may close the
  // overlay and ask for a new selection at once, which must get the new panels. The old ones
  // (and the canvas inside) are deleted only later, from the event loop.
  const std::shared_ptr<OverlayInline> session = inline_;
  buildPanels();
  // The local pointer keeps the session alive while `finish` runs, even if `inline_` is cleared
  // meanwhile.
  if (session) session->finish();
}

}  // namespace orvixel
