/*
 * Paints one capture card and turns pointer input on it into actions. controls() is the centre: it
 * derives the present buttons and their places from the card's state, and painting, hit testing
 * and tooltips each ask it afresh, so they follow the same rules. Changes in the card cause a
 * repaint, except hovering, which starts a fade of the hover layer. A click takes a press and a
 * release on the same control, while a press elsewhere may grow into a drag. Position and overall
 * opacity come from the home and presence set from outside.
 */
#include "Orvixel/libraryui/ThumbnailCard.h"

#include "Orvixel/core/BlurredThumbnail.h"
#include "Orvixel/libraryui/CardAccessibility.h"
#include "Orvixel/libraryui/CardDrag.h"
#include "Orvixel/libraryui/CardGlyphs.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/QuickAccessSettings.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace orvixel {
namespace {

// Shared by all cards and read when an animation is about to start, so switching it off does not
// stop one already running.
bool gAnimations = true;

constexpr double kCornerRadius = 8;
constexpr double kButtonDiameter = 26;
constexpr double kButtonMargin = 6;
constexpr double kStatusMargin = 8;
constexpr double kDragDistance = 4;
const QColor kCardBackground = QColor::fromRgbF(0.16, 0.16, 0.16);

QFont pillFont() {
  QFont font;
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont captionFont() {
  QFont font;
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

QFont retryFont() {
  QFont font;
  font.setPixelSize(11);
  font.setWeight(QFont::Medium);
  return font;
}

// Where `image` shows when scaled to fit `box` without cropping, centred.
QRectF fittedPlace(const QImage& image, const QRectF& box) {
  return fittedRect(image.deviceIndependentSize(), box);
}

// A soft drop shadow under a rounded rectangle: black at `alpha`, blurred by `radius`, moved
// `dy` down. Cached per size, since every card of a size shares it.
QImage shadowImage(QSizeF size, double cornerRadius, double alpha, double radius, double dy,
                   int pad) {
  static QHash<QString, QImage> cache;
  // The key holds every parameter that shapes the image. A new parameter must be added here too,
  // or a shadow drawn for other values would be returned.
  const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6/%7")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(cornerRadius)
                          .arg(alpha)
                          .arg(radius)
                          .arg(dy)
                          .arg(pad);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QImage image(QSize(int(size.width()) + 2 * pad, int(size.height()) + 2 * pad),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(alpha * 255)));
    p.drawRoundedRect(QRectF(QPointF(pad, pad + dy), size), cornerRadius, cornerRadius);
  }
  image = gaussianBlurClamped(image, radius / 2);
  // The cache is emptied as a whole, not entry by entry: it can grow to 33 images, and the next
  // new one clears it first. Images handed out earlier stay valid because QImage shares its pixels
  // by reference count.
  if (cache.size() > 32) cache.clear();
  cache.insert(key, image);
  return image;
}

void drawShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double alpha,
                double radius, double dy) {
  // Leaves room for the blur on every side plus the downward shift. The card's shadow (8, 3 down)
  // gets ceil(12 + 3) = 15 pixels, a button's (3, 1 down) gets ceil(4.5 + 1) = 6.
  const int pad = int(std::ceil(radius * 1.5 + dy));
  const QImage shadow = shadowImage(rect.size(), cornerRadius, alpha, radius, dy, pad);
  painter.drawImage(QPointF(rect.left() - pad, rect.top() - pad), shadow);
}

QSizeF pillSize(const QString& title) {
  const QFontMetricsF metrics(pillFont());
  // Text gets 14 pixels on either side, but the pill never gets narrower than 64: a title 30 wide
  // would give 58 and is raised to 64, one 50 wide gives 78.
  return {std::max(64.0, metrics.horizontalAdvance(title) + 28), metrics.height() + 12};
}

}  // namespace

void setQuickAccessAnimations(bool enabled) {
  gAnimations = enabled;
}
bool quickAccessAnimations() {
  return gAnimations;
}

ThumbnailCard::ThumbnailCard(Card card, QuickAccessController* quick, QWidget* parent)
    : QWidget(parent), card_(std::move(card)), quick_(quick) {
  installCardAccessibility();
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(QStringLiteral("Capture"));
  auto repaint = [this] { update(); };
  // This widget is the context of each connection, so a card that outlives it no longer calls into
  // it.
  for (auto signal :
       {&OverlayItem::thumbnailChanged, &OverlayItem::blurredChanged, &OverlayItem::recordChanged,
        &OverlayItem::progressChanged, &OverlayItem::failedChanged, &OverlayItem::messageChanged,
        &OverlayItem::draggingChanged})
    connect(card_.get(), signal, this, repaint);
  connect(card_.get(), &OverlayItem::hoveringChanged, this, &ThumbnailCard::animateHoverLayer);
  hoverAnimation_.setEasingCurve(QEasingCurve::OutQuad);
  hoverAnimation_.setDuration(150);
  connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hoverOpacity_ = value.toDouble();
    update();
  });
  pressAnimation_.setEasingCurve(QEasingCurve::OutQuad);
  pressAnimation_.setDuration(100);
  connect(&pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    pressScale_ = value.toDouble();
    update();
  });
  // Set directly, without a fade, so a widget built for a card that is already hovered starts with
  // its controls visible.
  hoverOpacity_ = controlsShown() ? 1 : 0;
  resize(sizeHint());
}

ThumbnailCard::~ThumbnailCard() = default;

// Settling hides the controls even under the pointer. The early return keeps a repeated value from
// restarting the fade.
void ThumbnailCard::setSettling(bool settling) {
  if (settling_ == settling) return;
  settling_ = settling;
  animateHoverLayer();
}

bool ThumbnailCard::controlsShown() const {
  return card_->hovering() && !settling_;
}

QSize ThumbnailCard::cardSize() const {
  return quickaccess::cardSize(quickaccess::sizeStep());
}

QRectF ThumbnailCard::cardRect() const {
  return QRectF(QPointF(kShadowPad, kShadowPad), QSizeF(cardSize()));
}

QSize ThumbnailCard::sizeHint() const {
  return cardSize() + QSize(2 * kShadowPad, 2 * kShadowPad);
}

// Fades from the present opacity instead of from 0 or 1, so a change of direction midway does not
// jump: if the pointer leaves at 0.4, the fade runs from 0.4 to 0. The running animation is
// stopped first, as its next step would otherwise overwrite a value set directly.
void ThumbnailCard::animateHoverLayer() {
  const double target = controlsShown() ? 1 : 0;
  hoverAnimation_.stop();
  if (!gAnimations) {
    hoverOpacity_ = target;
    update();
    return;
  }
  hoverAnimation_.setStartValue(hoverOpacity_);
  hoverAnimation_.setEndValue(target);
  hoverAnimation_.start();
}

// The order of the list is the stacking order: later entries lie in front, and clickableControlAt
// relies on it. The actions capture the card and a guarded controller pointer by value and not
// this widget, so they do not depend on the widget still existing.
std::vector<ThumbnailCard::Control> ThumbnailCard::controls() const {
  std::vector<Control> out;
  const QRectF r = cardRect();
  const Card card = card_;
  QPointer<QuickAccessController> quick = quick_;
  // Looks the controller up when an action runs, not when the list is built, so a control that
  // outlives the controller does nothing.
  auto actions = [quick]() -> QuickAccessActions* { return quick ? quick->actions() : nullptr; };
  const bool hasRecord = card->record().has_value();
  const bool uploading = card->progress().has_value();

  if (controlsShown()) {
    if (hasRecord && !uploading) {
      const QSizeF copy = pillSize("Copy"), save = pillSize("Save");
      // The two pills are centred as one block with a gap of 8. With pills 28 high the block is
      // 64, so Copy starts 32 above the centre and Save 4 below it.
      const double total = copy.height() + 8 + save.height();
      const double top = r.center().y() - total / 2;
      out.push_back({ControlKind::Pill, "Copy", "Copy",
                     QRectF(r.center().x() - copy.width() / 2, top, copy.width(), copy.height()),
                     true, true, [=] {
                       if (auto* a = actions()) a->copyCard(card);
                     }});
      out.push_back({ControlKind::Pill, "Save", "Save",
                     QRectF(r.center().x() - save.width() / 2, top + copy.height() + 8,
                            save.width(), save.height()),
                     true, true, [=] {
                       if (auto* a = actions()) a->saveCard(card);
                     }});
    }
    const double d = kButtonDiameter, m = kButtonMargin;
    const QRectF topLeft(r.left() + m, r.top() + m, d, d);
    const QRectF topRight(r.right() - m - d, r.top() + m, d, d);
    const QRectF bottomLeft(r.left() + m, r.bottom() - m - d, d, d);
    const QRectF bottomRight(r.right() - m - d, r.bottom() - m - d, d, d);
    // Close needs neither a record nor a finished upload, so a card can be dismissed in any state.
    // Delete beside it is drawn without a record too, but is then disabled.
    out.push_back({ControlKind::Corner, "close", "Close", topLeft, true, true, [=] {
                     if (quick) quick->dismiss(card);
                   }});
    out.push_back({ControlKind::Corner, "delete", "Delete", topRight, hasRecord, true, [=] {
                     if (auto* a = actions()) a->deleteCard(card);
                   }});
    // During an upload the bottom buttons are left out, which leaves the foot of the card to the
    // progress bar.
    if (!uploading) {
      // Without a record the kind of capture is not known yet, so the button shows as a disabled
      // Annotate until there is one.
      const bool playable = hasRecord && card->record()->isMovie();
      out.push_back({ControlKind::Corner, playable ? "play" : "annotate",
                     playable ? "Play" : "Annotate", bottomLeft, hasRecord, true, [=] {
                       if (auto* a = actions()) a->openCard(card);
                     }});
      const bool uploaded = hasRecord && card->record()->uploadState == "uploaded";
      if (uploaded) {
        out.push_back({ControlKind::Corner, "link", "Copy link", bottomRight, true, true, [=] {
                         if (auto* a = actions()) a->copyCardLink(card);
                       }});
      } else {
        out.push_back({ControlKind::Corner, "upload", "Upload", bottomRight, hasRecord, true, [=] {
                         if (auto* a = actions()) a->uploadCard(card);
                       }});
      }
    }
  }
  // Does not depend on hovering, so a failed upload stays visible and can be retried at any time.
  // Being added last, it also wins clicks where it overlaps the bottom corner buttons.
  if (!uploading && card->failed()) {
    const QString title = QStringLiteral("Upload failed · Retry");
    const QFontMetricsF metrics(retryFont());
    const QSizeF size(metrics.horizontalAdvance(title) + 16, metrics.height() + 6);
    const QRectF rect(r.center().x() - size.width() / 2, r.bottom() - kStatusMargin - size.height(),
                      size.width(), size.height());
    out.push_back({ControlKind::Retry, title, title, rect, true, false, [=] {
                     if (auto* a = actions()) a->uploadCard(card);
                   }});
  }
  return out;
}

// The result points into `storage`, so it is valid only while the caller keeps that vector
// unchanged. A disabled control ends the search with null, so a click on it does not fall through
// to a control behind it.
const ThumbnailCard::Control* ThumbnailCard::clickableControlAt(
    const QPointF& pos, std::vector<Control>& storage) const {
  storage = controls();
  // Front-most first: the status area lies over the hover layer.
  for (auto it = storage.rbegin(); it != storage.rend(); ++it) {
    // Corner buttons are hit as circles, not squares: with a diameter of 26 a point may be up to
    // 13 from the centre, so the corner of the bounding square, about 18.4 away, misses.
    const bool hit = it->kind == ControlKind::Corner
                         ? QLineF(it->rect.center(), pos).length() <= it->rect.width() / 2
                         : it->rect.contains(pos);
    if (hit) return it->enabled ? &*it : nullptr;
  }
  return nullptr;
}

void ThumbnailCard::setPresence(double presence) {
  presence_ = presence;
  applyPosition();
  update();
}

void ThumbnailCard::setHome(QPointF home, double slideDistance) {
  home_ = home;
  slideDistance_ = slideDistance;
  applyPosition();
}

void ThumbnailCard::applyPosition() {
  // With a slide distance of 200 and a presence of 0.25 the widget stands 150 to the right of its
  // home; a negative distance moves it to the left. At presence 1 it is exactly at home, apart
  // from rounding to whole pixels.
  const QPointF at = home_ + QPointF(slideDistance_ * (1 - presence_), 0);
  move(at.toPoint());
}

void ThumbnailCard::paintEvent(QPaintEvent*) {
  // A dragged card paints nothing at all, neither shadow nor controls, though the widget itself
  // stays where it is.
  if (card_->dragging()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // setOpacity replaces the earlier value instead of multiplying it, so the hover parts below
  // multiply presence_ in again. Without that they would stay too strong while the card fades out.
  painter.setOpacity(presence_);
  const QRectF r = cardRect();
  drawShadow(painter, r, kCornerRadius, 0.35, 8, 3);

  QPainterPath outline;
  outline.addRoundedRect(r, kCornerRadius, kCornerRadius);
  // The clip rounds the corners of the picture. The matching restore lifts it and also brings the
  // opacity back to presence_ before controls and status are painted.
  painter.save();
  painter.setClipPath(outline);
  painter.fillRect(r, kCardBackground);
  const QImage& thumbnail = card_->thumbnail();
  if (!thumbnail.isNull()) painter.drawImage(fittedPlace(thumbnail, r), thumbnail);
  if (hoverOpacity_ > 0 && !card_->blurred().isNull()) {
    painter.setOpacity(presence_ * hoverOpacity_);
    // The blurred copy has fewer pixels than the picture; it covers the picture exactly.
    const QImage& blurred = card_->blurred();
    painter.drawImage(fittedPlace(thumbnail.isNull() ? blurred : thumbnail, r), blurred);
  }
  painter.restore();

  // One list serves both layers of this frame. When hovering ends, controls() drops the hover
  // buttons at once, so only the dark veil and the blurred copy are left to fade out.
  const std::vector<Control> shown = controls();
  if (hoverOpacity_ > 0) {
    painter.save();
    painter.setOpacity(presence_ * hoverOpacity_);
    paintHoverLayer(painter, shown);
    painter.restore();
  }
  // Painted outside the hover opacity, so progress, retry and messages show whether or not the
  // pointer is on the card.
  paintStatus(painter, shown);
}

void ThumbnailCard::paintHoverLayer(QPainter& painter, const std::vector<Control>& controls) {
  const QRectF r = cardRect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
  painter.drawRoundedRect(r, kCornerRadius, kCornerRadius);
  for (const Control& control : controls)
    if (control.inHoverLayer) paintControl(painter, control);
}

void ThumbnailCard::paintControl(QPainter& painter, const Control& control) {
  painter.save();
  // The pressed control is matched by name, since the list is rebuilt for every paint and a
  // pointer from the press would be stale. Moving to the centre and back makes it shrink in place;
  // its hit area keeps its full size.
  const double scale = control.name == pressed_ ? pressScale_ : 1.0;
  const QPointF centre = control.rect.center();
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);
  if (control.kind == ControlKind::Corner) {
    drawShadow(painter, control.rect, control.rect.width() / 2, 0.3, 3, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(control.rect);
    const QRectF icon(centre.x() - 7, centre.y() - 7, 14, 14);
    drawGlyph(painter, control.name, icon, Qt::black);
  } else if (control.kind == ControlKind::Pill) {
    const double radius = control.rect.height() / 2;
    drawShadow(painter, control.rect, radius, 0.3, 3, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(control.rect, radius, radius);
    painter.setFont(pillFont());
    painter.setPen(Qt::black);
    painter.drawText(control.rect, Qt::AlignCenter, control.name);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 59, 48));
    painter.drawRoundedRect(control.rect, 5, 5);
    painter.setFont(retryFont());
    painter.setPen(Qt::white);
    painter.drawText(control.rect, Qt::AlignCenter, control.name);
  }
  painter.restore();
}

// Shows at most one thing at the foot of the card: progress comes before retry, and retry before a
// message.
void ThumbnailCard::paintStatus(QPainter& painter, const std::vector<Control>& controls) {
  const QRectF r = cardRect();
  if (const auto progress = card_->progress()) {
    const QRectF track(r.left() + kStatusMargin, r.bottom() - kStatusMargin - 4,
                       r.width() - 2 * kStatusMargin, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 77));
    painter.drawRoundedRect(track, 2, 2);
    QRectF bar = track;
    // Clamped so that a value outside 0 to 1 can neither overrun the track nor give a negative
    // width. On a card 200 wide the track is 184, and progress 0.5 fills 92.
    bar.setWidth(track.width() * std::clamp(*progress, 0.0, 1.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(bar, 2, 2);
    return;
  }
  for (const Control& control : controls)
    if (control.kind == ControlKind::Retry) return paintControl(painter, control);
  if (const auto message = card_->message()) {
    const QFontMetricsF metrics(captionFont());
    const QSizeF size(metrics.horizontalAdvance(*message) + 20, metrics.height() + 8);
    const QRectF capsule(r.center().x() - size.width() / 2,
                         r.bottom() - kStatusMargin - size.height(), size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
    painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
    painter.setFont(captionFont());
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, *message);
  }
}

void ThumbnailCard::setPointerInside(bool inside) {
  // The hover state is updated before the controller is called, so the controller finds the new
  // state on the card.
  card_->setHovering(inside);
  if (quick_) quick_->scheduleAutoClose(card_);
}

void ThumbnailCard::enterEvent(QEnterEvent*) {
  setPointerInside(true);
}

void ThumbnailCard::leaveEvent(QEvent*) {
  setPointerInside(false);
}

// A left press either arms a control or notes where a drag could begin, never both. A disabled
// control counts as plain card here, so a drag can start on it.
void ThumbnailCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  std::vector<Control> storage;
  if (const Control* control = clickableControlAt(event->position(), storage)) {
    pressed_ = control->name;
    pressAnimation_.stop();
    pressAnimation_.setStartValue(pressScale_);
    pressAnimation_.setEndValue(0.92);
    if (gAnimations)
      pressAnimation_.start();
    else
      pressScale_ = 0.92;
    dragOrigin_.reset();
    update();
    return;
  }
  dragOrigin_ = event->position();
}

void ThumbnailCard::mouseMoveEvent(QMouseEvent* event) {
  if (!dragOrigin_ || !(event->buttons() & Qt::LeftButton)) return;
  // Small movements still count as a click: an offset of (3, 2) is about 3.6 long and is ignored,
  // while (3, 3) is about 4.2 and starts the drag.
  if (QLineF(*dragOrigin_, event->position()).length() < kDragDistance) return;
  // Cleared before the drag starts, so later moves of the same press cannot start another one.
  dragOrigin_.reset();
  // The column, not this card, owns the drag: a card can be closed (and deleted) while the drag
  // runs, the column lives as long as the panel.
  QWidget* source = parentWidget() ? parentWidget() : this;
  startCardDrag(card_, quick_, source, mapTo(source, event->position().toPoint()));
}

void ThumbnailCard::mouseReleaseEvent(QMouseEvent* event) {
  dragOrigin_.reset();
  if (pressed_.isEmpty()) return;
  // The press state is cleared before the action runs, so the action finds the card at rest. The
  // control is looked up again and must have the same name: sliding off cancels the click, and so
  // does a button that changed meanwhile, such as annotate turning into play.
  const QString pressed = std::exchange(pressed_, QString());
  pressAnimation_.stop();
  pressScale_ = 1;
  update();
  std::vector<Control> storage;
  const Control* control = clickableControlAt(event->position(), storage);
  if (control && control->name == pressed && control->action) control->action();
}

// Replaces Qt's default, which treats the second press as an ordinary one. As nothing is armed
// here, the following release does nothing, and a quick double click on a button runs its action
// once.
void ThumbnailCard::mouseDoubleClickEvent(QMouseEvent* event) {
  std::vector<Control> storage;
  if (clickableControlAt(event->position(), storage)) return;
  if (quick_ && quick_->actions()) quick_->actions()->openCard(card_);
}

void ThumbnailCard::contextMenuEvent(QContextMenuEvent* event) {
  if (!card_->record() || card_->record()->kind != "video") return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Copied, so the menu action still has its record if the card's own changes while the menu is
  // open.
  const CaptureRecord record = *card_->record();
  QPointer<QuickAccessController> quick = quick_;
  menu->addAction(QStringLiteral("Export GIF"), [quick, record] {
    if (quick && quick->actions()) quick->actions()->makeGIF(record);
  });
  // Returns at once with the menu still open, which is why the menu lives on the heap and deletes
  // itself when it closes.
  menu->popup(event->globalPos());
}

bool ThumbnailCard::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Goes through controls() and not clickableControlAt, so disabled corner buttons get a tooltip
    // too. Pills and the retry button already show their text and have none.
    for (const Control& control : controls()) {
      if (control.kind == ControlKind::Corner && control.rect.contains(help->pos())) {
        QToolTip::showText(help->globalPos(), control.label, this, control.rect.toRect());
        return true;
      }
    }
    QToolTip::hideText();
    // Ignoring the event lets Qt offer it to the parent widget.
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace orvixel
