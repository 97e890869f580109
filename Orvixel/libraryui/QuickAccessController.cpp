/*
 * Runs the floating card panel: cards come and go through the model, and settle() then re-places
 * the panel while cards remain or hides it once the list has stayed empty for half a second.
 * Countdowns are coroutines that carry a weak pointer to the controller and a shared cancel flag,
 * tested after they wake, so one that was cancelled closes nothing. A second, unpinned view
 * measures the wanted size while the hosted one fills the panel. Adding a card does not settle by
 * itself, whereas dismissing does.
 */
#include "Orvixel/libraryui/QuickAccessController.h"

#include "Orvixel/core/Thumbnail.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessSettings.h"
#include "Orvixel/libraryui/QuickAccessView.h"
#include "platform/core/FreedMemory.h"
#include "platform/defaults/Defaults.h"
#include "platform/ui/FloatingPanel.h"

#include <QCoroTask>
#include <QCursor>
#include <QGuiApplication>

namespace orvixel {
namespace {

// Equal to the view's 450 ms dismissal; the hide and shrink delays are longer, so the panel does
// not cut off a card that is still leaving.
constexpr double kSettleSeconds = 0.45;
constexpr double kHideSeconds = 0.5;
constexpr double kShrinkSeconds = 0.55;
constexpr double kHoverPollSeconds = 0.3;
constexpr double kFinalWaitSeconds = 0.4;
constexpr int kPanelMargin = 16;
constexpr int kCardThumbnailSide = 640;

}  // namespace

QuickAccessController::QuickAccessController(QuickAccessActions* actions,
                                             std::shared_ptr<TimerSource> timers, QObject* parent)
    : QObject(parent),
      actions_(actions),
      timers_(timers ? std::move(timers) : std::make_shared<QtTimerSource>()),
      panel_(std::make_unique<FloatingPanel>(PanelLevel::Floating)),
      measure_(std::make_unique<QuickAccessView>(model_, this, false)),
      pointer_([] { return QCursor::pos(); }) {
  panel_->setObjectName("quickAccessPanel");
  // Pinned, so it aligns its column with the panel's corner; measure_ is unpinned and serves
  // relayout() for its size hint.
  hosting_ = new QuickAccessView(model_, this, true);
  panel_->setContent(hosting_);
}

QuickAccessController::~QuickAccessController() {
  // A sleeping coroutine can outlive this object, so its flag is set here and it ends when it
  // wakes.
  if (settleCancelled_) *settleCancelled_ = true;
  for (const Card& card : model_.items()) card->cancelCloseTask();
  if (shrink_) timers_->cancel(*shrink_);
}

QWidget* QuickAccessController::panel() const {
  return panel_.get();
}

bool QuickAccessController::panelVisible() const {
  return panel_->isVisible();
}

void QuickAccessController::add(const Card& card) {
  QList<Card> items = model_.items();
  items.prepend(card);
  model_.setItems(std::move(items));
}

void QuickAccessController::dismiss(const Card& cardRef) {
  // The caller's reference may point into the list this replaces.
  const Card card = cardRef;
  card->cancelCloseTask();
  // Set before the list changes: a hidden card that moves up gets its widget during setItems() and
  // takes the settling state from the model.
  model_.setSettling(true);
  QList<Card> items = model_.items();
  items.removeIf([&](const Card& other) { return other->id() == card->id(); });
  model_.setItems(std::move(items));
  settle();
  // The card's pictures and its panel's backing store go once the views let go of them.
  releaseFreedMemorySoon();
  // A further dismissal restarts the wait: with dismissals at 0 s and 0.3 s, settling ends at 0.75
  // s.
  if (settleCancelled_) *settleCancelled_ = true;
  settleCancelled_ = std::make_shared<bool>(false);
  settleTask(this, timers_, settleCancelled_);
}

// Static, with parameters by value: the coroutine keeps its own copies and reaches the controller
// through the weak pointer after the sleep.
QCoro::Task<> QuickAccessController::settleTask(QPointer<QuickAccessController> self,
                                                std::shared_ptr<TimerSource> timers,
                                                std::shared_ptr<bool> cancelled) {
  co_await sleepOn(*timers, kSettleSeconds);
  if (*cancelled || !self) co_return;
  self->model_.setSettling(false);
}

void QuickAccessController::settle() {
  // Drops a pending hide or shrink, so a card added during the half second before hiding keeps the
  // panel open.
  if (shrink_) timers_->cancel(*std::exchange(shrink_, std::nullopt));
  QPointer<QuickAccessController> self(this);
  if (!model_.items().isEmpty()) {
    timers_->schedule(0, [self] {
      if (self) self->relayout();
    });
    return;
  }
  shrink_ = timers_->schedule(kHideSeconds, [self] {
    if (!self) return;
    self->shrink_.reset();
    // Looks again, since a card may have been added without a settle() in between.
    if (!self->model_.items().isEmpty()) return;
    self->panel_->orderOut();
    self->screen_ = nullptr;
  });
}

void QuickAccessController::settleOnChosenScreen() {
  screen_ = nullptr;
  settle();
}

void QuickAccessController::relayout() {
  // Growth applies at once and shrinking waits: a visible panel of 300 × 500 whose content now
  // needs 300 × 350 stays at 500 high for 0.55 s. A hidden panel counts as 0 × 0 and gets the
  // fitting size directly.
  const QSize fitting = measure_->sizeHint();
  const QSize current = panel_->isVisible() ? panel_->size() : QSize(0, 0);
  const QSize target = fitting.expandedTo(current);
  placePanel(target);
  if (target == fitting) return;
  // Replaces the stored item without cancelling it: an earlier shrink may still run with the
  // fitting size of its own moment, which a later relayout then corrects.
  QPointer<QuickAccessController> self(this);
  shrink_ = timers_->schedule(kShrinkSeconds, [self, fitting] {
    if (self) self->placePanel(fitting);
  });
}

QScreen* QuickAccessController::chooseScreen() const {
  QScreen* primary = QGuiApplication::primaryScreen();
  const auto screens = QGuiApplication::screens();
  // Null when there is no screen at all; placePanel() then works with an empty frame.
  QScreen* fallback = primary ? primary : (screens.isEmpty() ? nullptr : screens.first());
  if (quickaccess::panelOnMainScreen()) return fallback;
  const QPoint pointer = pointer_();
  for (QScreen* candidate : screens)
    if (candidate->geometry().contains(pointer)) return candidate;
  return fallback;
}

void QuickAccessController::placePanel(QSize size) {
  // The screen is kept while the panel is visible, so the pointer moving to another display does
  // not drag the panel along. A removed screen turns the pointer null and leads to a new choice.
  if (!screen_ || !panel_->isVisible()) screen_ = chooseScreen();
  QScreen* target = screen_;
  if (!target && !QGuiApplication::screens().isEmpty()) target = QGuiApplication::screens().first();
  const QRect frame = target ? target->availableGeometry() : QRect();
  const int w = size.width(), h = size.height();
  // Starts from the bottom left corner, which the other cases adjust. In a 1920 × 1040 area at the
  // origin, a 300 × 400 panel gets y = 1040 - 400 - 16 = 624, and x = 1604 in a right corner.
  int x = frame.x() + kPanelMargin;
  int y = frame.y() + frame.height() - h - kPanelMargin;
  switch (overlayCornerSetting()) {
    case OverlayCorner::bottomLeft:
      break;
    case OverlayCorner::bottomRight:
      x = frame.x() + frame.width() - w - kPanelMargin;
      break;
    case OverlayCorner::topLeft:
      y = frame.y() + kPanelMargin;
      break;
    case OverlayCorner::topRight:
      x = frame.x() + frame.width() - w - kPanelMargin;
      y = frame.y() + kPanelMargin;
      break;
  }
  panel_->setGeometry(x, y, w, h);
  panel_->orderFront();
}

void QuickAccessController::scheduleAutoClose(const Card& card) {
  if (card->closingAfterUpload) return;
  card->cancelCloseTask();
  const int seconds = quickaccess::autoCloseSeconds();
  // The old countdown is already cancelled here, so a call for a hovered or uploading card, or
  // with a time below 1, leaves it without one.
  if (seconds < 1 || card->hovering() || card->progress()) return;
  card->closeTask = std::make_shared<bool>(false);
  autoCloseTask(this, timers_, card, card->closeTask, seconds);
}

QCoro::Task<> QuickAccessController::autoCloseTask(QPointer<QuickAccessController> self,
                                                   std::shared_ptr<TimerSource> timers, Card card,
                                                   std::shared_ptr<bool> cancelled, int seconds) {
  co_await sleepOn(*timers, seconds);
  if (*cancelled || !self) co_return;
  // Read after the wait, so a change of the option during the countdown still counts. The
  // controller is tested again below because the save runs outside code.
  if (quickaccess::autoCloseSaves() && card->record() && self->actions_)
    self->actions_->saveToFolder(*card->record());
  if (self) self->dismiss(card);
}

void QuickAccessController::closeAfterAction(const Card& card, const QString& key, double delay) {
  if (!defaults().boolValue(key)) return;
  card->cancelCloseTask();
  // Makes later scheduleAutoClose() calls return early, so they cannot replace this countdown.
  card->closingAfterUpload = true;
  card->closeTask = std::make_shared<bool>(false);
  closeAfterActionTask(this, timers_, card, card->closeTask, delay);
}

QCoro::Task<> QuickAccessController::closeAfterActionTask(QPointer<QuickAccessController> self,
                                                          std::shared_ptr<TimerSource> timers,
                                                          Card card,
                                                          std::shared_ptr<bool> cancelled,
                                                          double delay) {
  // With a delay of 1 s and a pointer that leaves at 1.5 s, the hover checks fall at 1.0, 1.3 and
  // 1.6 s, and the card closes at 2.0 s.
  co_await sleepOn(*timers, delay);
  while (card->hovering() && !*cancelled) co_await sleepOn(*timers, kHoverPollSeconds);
  if (*cancelled) co_return;
  co_await sleepOn(*timers, kFinalWaitSeconds);
  if (!*cancelled && !card->hovering() && self) self->dismiss(card);
}

void QuickAccessController::toggleVisibility() {
  if (panel_->isVisible()) {
    // The cards stay in the model and their countdowns go on while the panel is hidden.
    panel_->orderOut();
  } else if (!model_.items().isEmpty()) {
    panel_->orderFront();
  }
}

void QuickAccessController::dismissAll() {
  // A copy, because dismiss() replaces the model's list during the loop.
  const QList<Card> snapshot = model_.items();
  for (const Card& card : snapshot) dismiss(card);
}

void QuickAccessController::refreshThumbnail(const CaptureRecord& record,
                                             const LibraryAccess& library) {
  const Card card = model_.cardForCapture(record.id);
  if (!card) return;
  card->setRecord(record);
  QImage thumbnail = makeThumbnail(library.capturePath(record), kCardThumbnailSide);
  // An unreadable file leaves the old picture in place, though the record is already the new one.
  if (!thumbnail.isNull()) card->setThumbnail(std::move(thumbnail));
}

}  // namespace orvixel
