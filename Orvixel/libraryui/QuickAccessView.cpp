/*
 * Shows the model's first kMaxShown cards as a column, with a badge counting the rest. sync()
 * matches the cards with the slots: widgets that stay are reused, new ones are created, and the
 * others are marked as leaving. layoutColumn() then moves the staying cards to their places, while
 * animateOut() takes the leaving ones away and drops their slots at the end. Sizes come from the
 * model and the options, not from the widgets, so an unpinned copy can measure without being
 * shown. Where no compositor runs, the pinned view also cuts the panel's window to the outline of
 * its cards.
 */
#include "Orvixel/libraryui/QuickAccessView.h"

#include "Orvixel/libraryui/CardDrag.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/QuickAccessSettings.h"
#include "Orvixel/libraryui/ThumbnailCard.h"
#include "platform/core/TimerSource.h"
#include "platform/defaults/Defaults.h"
#include "platform/ui/FloatingPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace orvixel {
namespace {

constexpr int kAddMs = 200;
constexpr int kDismissMs = 450;

QFont badgeFont() {
  QFont font;
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

// Deletes a card widget that left the column, but not while a drag runs: the drag's own event
// loop may still be inside the card's mouse handler.
void disposeWhenNoDrag(ThumbnailCard* widget) {
  if (!CardDragSource::current()) {
    widget->deleteLater();
    return;
  }
  // Out of sight at once, then tried again every 0.05 s until the drag ends; the guard covers a
  // widget its parent deletes meanwhile.
  widget->hide();
  QPointer<ThumbnailCard> guard(widget);
  timerSource().schedule(0.05, [guard] {
    if (guard) disposeWhenNoDrag(guard);
  });
}

}  // namespace

QuickAccessView::QuickAccessView(QuickAccessModel& model, QuickAccessController* quick, bool pinned,
                                 QWidget* parent)
    : QWidget(parent), model_(model), quick_(quick), pinned_(pinned) {
  // Lets the panel be larger or smaller than the size hint, as it is while it waits to shrink
  // after a dismissal.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  connect(&model_, &QuickAccessModel::itemsChanged, this, &QuickAccessView::sync);
  connect(&model_, &QuickAccessModel::settlingChanged, this, [this] {
    for (const Slot& slot : slots_) slot.widget->setSettling(model_.settling());
  });
  connect(&defaults(), &Defaults::changed, this, [this](const QString& key) {
    if (key != key::overlaySize && key != key::overlayCorner) return;
    // Resized before the layout, so the widgets already have the new size when they are placed; a
    // duration of 0 makes the change immediate.
    for (const Slot& slot : slots_) slot.widget->resize(slot.widget->sizeHint());
    updateGeometry();
    layoutColumn(0, false);
  });
  // Takes in cards the model already holds, since the signal tells of later changes alone.
  sync();
}

QuickAccessView::~QuickAccessView() = default;

int QuickAccessView::hiddenCount() const {
  return std::max<int>(0, int(model_.items().size()) - kMaxShown);
}

QString QuickAccessView::badgeText() const {
  const int hidden = hiddenCount();
  return hidden > 0 ? QStringLiteral("+%1").arg(hidden) : QString();
}

QSize QuickAccessView::badgeSize() const {
  const QFontMetrics metrics(badgeFont());
  // Leaves 10 pixels on either side of the centred text and 4 above and below.
  return {metrics.horizontalAdvance(badgeText()) + 20, metrics.height() + 8};
}

QSize QuickAccessView::sizeHint() const {
  const int shown = std::min<int>(kMaxShown, int(model_.items().size()));
  const QSize card = quickaccess::cardSize(quickaccess::sizeStep());
  int width = shown > 0 ? card.width() : 0;
  // There is one gap fewer than cards: two at step 2 take 280 plus one kSpacing. Leaving cards do
  // not count, and an empty list still yields the margins.
  int height = shown > 0 ? shown * card.height() + (shown - 1) * kSpacing : 0;
  if (hiddenCount() > 0) {
    const QSize badge = badgeSize();
    width = std::max(width, badge.width());
    height += (shown > 0 ? kSpacing : 0) + badge.height();
  }
  return {width + 2 * kMargin, height + 2 * kMargin};
}

QPoint QuickAccessView::stackOrigin() const {
  if (!pinned_) return {0, 0};
  // Pushes the column against the chosen corner when the panel is larger than needed: 500 high
  // with a natural height of 350 gives y = 150 in a bottom corner and 0 in a top one. The cards
  // thus hold their place on screen when the panel shrinks later.
  const QSize natural = sizeHint();
  const OverlayCorner corner = overlayCornerSetting();
  const bool left = quickaccess::isLeftCorner(corner);
  const bool top = corner == OverlayCorner::topLeft || corner == OverlayCorner::topRight;
  return {left ? 0 : width() - natural.width(), top ? 0 : height() - natural.height()};
}

std::vector<ThumbnailCard*> QuickAccessView::shownCards() const {
  std::vector<ThumbnailCard*> out;
  for (const Slot& slot : slots_)
    if (!slot.leaving) out.push_back(slot.widget);
  return out;
}

QRect QuickAccessView::badgeRect() const {
  if (hiddenCount() == 0) return {};
  const QSize natural = sizeHint();
  const QSize badge = badgeSize();
  const bool left = quickaccess::isLeftCorner(overlayCornerSetting());
  const QPoint origin = stackOrigin();
  const int x =
      left ? origin.x() + kMargin : origin.x() + natural.width() - kMargin - badge.width();
  // The badge sits below the last card in all four corners; the corner decides its side alone.
  const int y = origin.y() + natural.height() - kMargin - badge.height();
  return {QPoint(x, y), badge};
}

void QuickAccessView::sync() {
  const QList<Card>& items = model_.items();
  // An unchanged count is treated as an addition too and gets the shorter animation.
  const bool added = items.size() >= lastCount_;
  lastCount_ = int(items.size());
  const int duration = quickAccessAnimations() ? (added ? kAddMs : kDismissMs) : 0;

  QList<Card> wanted = items.mid(0, kMaxShown);
  std::vector<Slot> next;
  std::vector<ThumbnailCard*> departing;
  for (Slot& slot : slots_) {
    // Already on its way out. If its card comes back meanwhile, the search below skips this slot
    // and a new widget is made.
    if (slot.leaving) continue;
    const bool stays = std::any_of(wanted.begin(), wanted.end(), [&](const Card& c) {
      return c->id() == slot.widget->card()->id();
    });
    if (!stays) {
      slot.leaving = true;
      departing.push_back(slot.widget);
    }
  }
  for (const Card& card : wanted) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) {
      return !s.leaving && s.widget->card()->id() == card->id();
    });
    if (it != slots_.end()) {
      next.push_back(*it);
      continue;
    }
    auto* widget = new ThumbnailCard(card, quick_, this);
    widget->setSettling(model_.settling());
    // A presence below 1 is how layoutColumn() recognises a card that still has to appear.
    widget->setPresence(duration > 0 ? 0 : 1);
    widget->show();
    next.push_back({widget, false});
  }
  // Leaving slots stay in the list until their animation ends, so the window mask keeps covering
  // them.
  for (Slot& slot : slots_)
    if (slot.leaving) next.push_back(slot);
  slots_ = std::move(next);
  // Must follow the swap of slots_: with a duration of 0, animateOut() erases from that list
  // immediately.
  for (ThumbnailCard* widget : departing) animateOut(widget, duration);
  updateGeometry();
  layoutColumn(duration, !added);
  update();
}

void QuickAccessView::layoutColumn(int durationMs, bool easeInOut) {
  const QPoint origin = stackOrigin();
  const QSize natural = sizeHint();
  const bool left = quickaccess::isLeftCorner(overlayCornerSetting());
  const QSize card = quickaccess::cardSize(quickaccess::sizeStep());
  // The card's width plus both margins, negative in a left corner, so the offset points to the
  // edge the column rests on.
  const double slide = (left ? -1.0 : 1.0) * (card.width() + 2 * kMargin);
  int y = origin.y() + kMargin;
  for (const Slot& slot : slots_) {
    if (slot.leaving) continue;
    ThumbnailCard* widget = slot.widget;
    const int cardX =
        left ? origin.x() + kMargin : origin.x() + natural.width() - kMargin - card.width();
    // The widget is larger than the card by the shadow's padding, so it is shifted back to put the
    // card itself on the column.
    const QPointF home(cardX - ThumbnailCard::kShadowPad, y - ThumbnailCard::kShadowPad);
    const QPointF from = widget->home();
    const bool fresh = widget->presence() < 1;
    // A card that is still appearing is put straight at its new place; one fully present glides
    // there from its old place.
    if (durationMs <= 0 || fresh || from == home) {
      widget->setHome(home, slide);
    } else {
      // Owned by the widget, so the animation cannot outlive the card it moves.
      auto* move = new QVariantAnimation(widget);
      move->setDuration(durationMs);
      move->setEasingCurve(easeInOut ? QEasingCurve::InOutQuad : QEasingCurve::OutQuad);
      move->setStartValue(from);
      move->setEndValue(home);
      connect(move, &QVariantAnimation::valueChanged, widget,
              [this, widget, slide](const QVariant& v) {
                widget->setHome(v.toPointF(), slide);
                scheduleShape();
              });
      move->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (fresh) {
      if (durationMs <= 0) {
        widget->setPresence(1);
      } else {
        auto* appear = new QVariantAnimation(widget);
        appear->setDuration(durationMs);
        appear->setEasingCurve(QEasingCurve::OutQuad);
        appear->setStartValue(widget->presence());
        appear->setEndValue(1.0);
        connect(appear, &QVariantAnimation::valueChanged, widget,
                [this, widget](const QVariant& v) {
                  widget->setPresence(v.toDouble());
                  scheduleShape();
                });
        appear->start(QAbstractAnimation::DeleteWhenStopped);
      }
    }
    y += card.height() + kSpacing;
  }
  scheduleShape();
}

void QuickAccessView::animateOut(ThumbnailCard* widget, int durationMs) {
  // The slot goes before the widget is handed over for deletion, so no later layout or mask
  // reaches a deleted widget.
  auto finish = [this, widget] {
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                                [&](const Slot& s) { return s.widget == widget; }),
                 slots_.end());
    disposeWhenNoDrag(widget);
  };
  // Clicks pass through a leaving card from the first moment, and its buttons cannot be pressed
  // during the animation.
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (durationMs <= 0) return finish();
  auto* vanish = new QVariantAnimation(widget);
  vanish->setDuration(durationMs);
  vanish->setEasingCurve(QEasingCurve::InOutQuad);
  // Starts from the current presence, so a card dismissed while appearing does not jump to full
  // view first.
  vanish->setStartValue(widget->presence());
  vanish->setEndValue(0.0);
  connect(vanish, &QVariantAnimation::valueChanged, widget, [this, widget](const QVariant& v) {
    widget->setPresence(v.toDouble());
    scheduleShape();
  });
  connect(vanish, &QVariantAnimation::finished, this, finish);
  vanish->start();
}

void QuickAccessView::resizeEvent(QResizeEvent*) {
  // In a right or bottom corner the origin depends on the view's size, so the column has to move
  // with it.
  layoutColumn(0, false);
  scheduleShape();
}

void QuickAccessView::scheduleShape() {
  // Several animations may ask for a new shape in the same turn; the flag joins their requests
  // into one mask.
  if (!pinned_ || shapePending_ || FloatingPanel::compositorRunning()) return;
  shapePending_ = true;
  // After the panel's own handling of the same resize or show, which resets its shape.
  QTimer::singleShot(0, this, [this] {
    shapePending_ = false;
    applyShape();
  });
}

void QuickAccessView::applyShape() {
  QWidget* panel = window();
  // Without a parent, window() is the view itself and there is no panel to cut.
  if (!panel || panel == this) return;
  QPainterPath outline;
  for (const Slot& slot : slots_) {
    // cardRect() is in the widget's coordinates, hence the shift by its position; leaving cards
    // are included.
    const QRectF card = slot.widget->cardRect().translated(slot.widget->pos());
    outline.addRoundedRect(card, 8, 8);
  }
  if (const QRect badge = badgeRect(); !badge.isEmpty())
    outline.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
  const QPoint offset = mapTo(panel, QPoint(0, 0));
  QRegion region(outline.toFillPolygon().toPolygon());
  // The mask is in the panel's coordinates, hence the offset. An empty region would remove the
  // mask and reveal the whole panel, so a single pixel is used instead.
  panel->setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region.translated(offset));
}

void QuickAccessView::paintEvent(QPaintEvent*) {
  const QString text = badgeText();
  if (text.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The same rectangle and corner radius as in applyShape(), so the mask follows the painted
  // badge.
  const QRect rect = badgeRect();
  painter.setPen(Qt::NoPen);
  // Stands in for the translucent material, which needs blur-behind no X11 panel has.
  painter.setBrush(QColor(246, 246, 246, 215));
  painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
  painter.setFont(badgeFont());
  painter.setPen(QColor(30, 30, 30));
  painter.drawText(rect, Qt::AlignCenter, text);
}

}  // namespace orvixel
