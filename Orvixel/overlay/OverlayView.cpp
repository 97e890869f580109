/*
 * Turns pointer and key events on one display into a selection and paints the dimmed screen,
 * selection, crosshair and labels. Handlers change the pointer, anchor and modifier state, then
 * redraw derives the selection, hint and size label from it and invalidates the areas they touch;
 * painting only reads the result. An inline rectangle takes precedence over a drag and routes
 * mouse input to reshaping. Finished or cancelled picks go to the owning overlay. State is kept in
 * view coordinates with y upwards and is flipped on input and when painting.
 */
#include "Orvixel/overlay/OverlayView.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/overlay/DimmedCopy.h"
#include "Orvixel/overlay/OverlayPanel.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "platform/defaults/Defaults.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWindow>

#include <algorithm>

namespace orvixel {

using namespace overlay;

namespace {

// Views without a display draw and snap as on a 2x display.
constexpr double kScaleWithoutDisplay = 2;

QColor systemBlue() {
  return QColor(10, 132, 255);
}

// Black at 35 % over the screen.
const QColor kDim(0, 0, 0, 89);

// The label's frame allows 7.5 pt a character without measuring, so a larger font here needs a
// matching change in sizeLabelFrame.
QFont labelFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// Used both to measure the hint and to paint it; if the two differed, the text would no longer fit
// its pill.
QFont hintFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(15);
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

OverlayView::OverlayView(SelectionOverlay* overlay, QWidget* parent)
    : QWidget(parent), overlay_(overlay) {
  // Without tracking, moves would arrive only while a button is held, and the crosshair would not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoSystemBackground);
}

double OverlayView::scale() const {
  return display_ ? display_->scale : kScaleWithoutDisplay;
}

QRectF OverlayView::bounds() const {
  return QRectF(0, 0, width(), height());
}

QPointF OverlayView::clamped(QPointF p) const {
  return QPointF(std::clamp(p.x(), 0.0, double(width())), std::clamp(p.y(), 0.0, double(height())));
}

bool OverlayView::heldOpen() const {
  return overlay_ && overlay_->isOpen();
}

// The flip is its own inverse, so toWidget uses the same formula: in a view 900 high, 100 becomes
// 800 and 800 becomes 100.
QPointF OverlayView::toView(QPointF widgetPos) const {
  return QPointF(widgetPos.x(), height() - widgetPos.y());
}

QPointF OverlayView::eventPoint(const QSinglePointEvent* event) const {
  // The window-relative position keeps the fraction of a point that a display above 1x gives;
  // the widget-relative one is rounded to whole points.
  return toView(event->scenePosition() - QPointF(mapTo(window(), QPoint(0, 0))));
}

QPointF OverlayView::toWidget(QPointF p) const {
  return QPointF(p.x(), height() - p.y());
}

// In view coordinates bottom() is the larger y, so it becomes the widget's top edge. At height
// 900, a rectangle spanning y 100 to 300 is drawn from 600 to 800.
QRectF OverlayView::toWidget(const QRectF& r) const {
  return QRectF(r.left(), height() - r.bottom(), r.width(), r.height());
}

void OverlayView::configure(SelectionMode mode, const OverlayDisplay& display,
                            const QImage& still) {
  // Mode, display and geometry are set before the calls at the end, because updateCursor and
  // redraw read them.
  mode_ = mode;
  display_ = display;
  setGeometry(0, 0, display.qtGeometry.width(), display.qtGeometry.height());
  still_ = still;
  fullCrosshair_ = defaults().stringValue(key::crosshair) == "always" &&
                   !(overlay_ && overlay_->recordingPick());
  cursor_.reset();
  anchor_.reset();
  selection_.reset();
  lastDrag_.reset();
  windowHighlight_.reset();
  inlineRect_.reset();
  reshape_.reset();
  onReshape_ = nullptr;
  spaceDown_ = false;
  shiftDown_ = false;
  updateCursor();
  redraw();
  // redraw invalidates only the decorations; a new still or display needs the whole view painted.
  update();
}

// The selection itself stays until the next redraw, which finds no anchor and clears it.
void OverlayView::clearDrag() {
  anchor_.reset();
  lastDrag_.reset();
  windowHighlight_.reset();
}

void OverlayView::clearForClose() {
  // Lets go of this view's reference to the screen picture, which can be large, while the panel is
  // closed.
  still_ = QImage();
  inlineRect_.reset();
  reshape_.reset();
  onReshape_ = nullptr;
  updateCursor();
}

void OverlayView::setInlineRect(std::optional<QRectF> rect) {
  // The selection follows only at the next redraw; this call doesn't repaint.
  inlineRect_ = rect;
  updateCursor();
}

void OverlayView::redraw() {
  if (inlineRect_)
    selection_ = inlineRect_;
  else if (mode_ == SelectionMode::area && anchor_ && cursor_)
    selection_ = dragRect(*anchor_, *cursor_, shiftDown_, bounds(), scale());
  else
    selection_.reset();
  updateHint();
  updateSizeLabel();
  // Only what the decorations covered before or cover now changes; the plain dimming elsewhere
  // stays as it is, which keeps redraws cheap on large displays.
  const QRegion now = decorations();
  update(now.united(painted_));
  painted_ = now;
}

void OverlayView::updateHint() {
  hint_.reset();
  hintFrame_.reset();
  // The hint belongs to a recording pick that hasn't begun a drag, and the next check limits it to
  // the display under the pointer.
  if (!overlay_ || !overlay_->recordingPick() || anchor_ || !display_) return;
  if (!display_->frame.contains(overlay_->host().pointer())) return;
  const auto& pick = *overlay_->recordingPick();
  hint_ = hintText(mode_, pick.verb, pick.previous.has_value());
  hintFrame_ = hintPillFrame(QFontMetricsF(hintFont()).horizontalAdvance(*hint_), bounds().size());
}

void OverlayView::updateSizeLabel() {
  sizeLabel_.reset();
  sizeLabelFrame_.reset();
  if (!selection_ || !cursor_ || inlineRect_) return;
  sizeLabel_ = sizeLabelText(pixelSize(*selection_, scale()));
  sizeLabelFrame_ = overlay::sizeLabelFrame(*cursor_, *sizeLabel_, bounds().size());
}

QRegion OverlayView::decorations() const {
  QRegion region;
  // The margin covers what is painted beyond a rectangle: handles reach 8.5 pt outside the
  // selection plus their stroke, and the hint's shadow reaches 8 pt. Too small a margin would
  // leave traces behind when things move.
  auto add = [&](const QRectF& viewRect, double margin) {
    region += toWidget(viewRect).adjusted(-margin, -margin, margin, margin).toAlignedRect();
  };
  if (selection_) add(*selection_, 16);
  if (windowHighlight_) add(*windowHighlight_, 4);
  if (sizeLabelFrame_) add(*sizeLabelFrame_, 2);
  if (hintFrame_) add(*hintFrame_, 12);
  if (!inlineRect_ && mode_ == SelectionMode::area && cursor_) {
    // A stroke's rectangle has no width or no height, so only the margin gives it an area; it also
    // covers the 3 pt halo.
    for (const QLineF& line : crossLines(*cursor_, fullCrosshair_, bounds().size()))
      add(QRectF(line.p1(), line.p2()).normalized(), 3);
  }
  return region;
}

void OverlayView::pointerMoved(QPointF p) {
  cursor_ = p;
  // The hover lookup gets global points, so the display's origin is added to the view position.
  if (mode_ == SelectionMode::window && display_ && overlay_)
    overlay_->updateHover(p + display_->frame.topLeft());
  redraw();
}

void OverlayView::nudgePointer(double dx, double dy) {
  if (!display_ || !cursor_ || !overlay_) return;
  // The step counts device pixels: at scale 2, a step of 1 moves half a point.
  const QPointF p = clamped(*cursor_ + QPointF(dx, dy) / scale());
  const QPointF origin = display_->frame.topLeft();
  overlay_->host().warpPointer(
      QPointF(p.x() + origin.x(), overlay_->host().primaryScreenHeight() - (p.y() + origin.y())));
  // Keeps a later move with Space held from counting the nudge again and shifting the anchor by
  // it.
  if (anchor_) lastDrag_ = p;
  pointerMoved(p);
}

void OverlayView::updateCursor() {
  if (inlineRect_) {
    if (reshape_ && reshape_->grip.move) return setCursor(Qt::ClosedHandCursor);
    const QPointF at = cursor_ ? *cursor_ : toView(mapFromGlobal(QCursor::pos()));
    const Grip grip = reshape_ ? reshape_->grip : gripAt(*inlineRect_, at);
    // Over the selection itself (where no canvas covers it) the crosshair; around it the hand.
    if (grip.move && !reshape_ && inlineRect_->contains(at)) return setCursor(Qt::CrossCursor);
    if (grip.move) return setCursor(Qt::OpenHandCursor);
    // Left and bottom are equal for the bottom-left corner (both true) and the top-right one (both
    // false), which share the rising diagonal.
    if (grip.isCorner())
      return setCursor((grip.left == grip.bottom) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
    return setCursor((grip.left || grip.right) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
  if (heldOpen()) return;
  // In area mode the view paints its own crosshair, so the system cursor is hidden.
  setCursor(mode_ == SelectionMode::window ? Qt::ArrowCursor : Qt::BlankCursor);
}

// ---- pointer input ----

void OverlayView::enterEvent(QEnterEvent* event) {
  if (heldOpen() || !overlay_) return;
  overlay_->makeKey(this);
  pointerMoved(eventPoint(event));
}

void OverlayView::leaveEvent(QEvent*) {
  // During a drag the pointer may leave the view while moves still arrive, so its last position
  // must survive.
  if (anchor_ || reshape_) return;
  cursor_.reset();
  redraw();
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
  // Shift is read from each press and move too, so a key event that went elsewhere doesn't leave
  // the square constraint wrong.
  shiftDown_ = event->modifiers().testFlag(Qt::ShiftModifier);
  if (event->button() == Qt::RightButton) {
    if (overlay_) overlay_->complete(SelectionResult::cancelled());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = eventPoint(event);
  // Tested before the held-open check, which would otherwise swallow presses meant for reshaping.
  if (inlineRect_) return inlinePress(p);
  if (heldOpen() || !overlay_) return;
  overlay_->makeKey(this);
  if (mode_ == SelectionMode::window) return overlay_->pickHoveredWindow();
  areaPress(p);
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
  shiftDown_ = event->modifiers().testFlag(Qt::ShiftModifier);
  const QPointF p = eventPoint(event);
  if (inlineRect_) {
    if (reshape_) return inlineDrag(p);
    // The pointer is still tracked while annotating; the view draws no crosshair then.
    cursor_ = p;
    return updateCursor();
  }
  // A drag that did not begin here (or began in window mode) is ignored.
  if (event->buttons().testFlag(Qt::LeftButton)) return areaDrag(p);
  if (heldOpen()) return;
  pointerMoved(p);
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (inlineRect_ || reshape_) return inlineRelease();
  areaRelease();
}

void OverlayView::areaPress(QPointF p) {
  p = clamped(p);
  anchor_ = p;
  lastDrag_ = p;
  cursor_ = p;
  redraw();
}

void OverlayView::areaDrag(QPointF p) {
  if (mode_ == SelectionMode::window || !anchor_ || heldOpen()) return;
  p = clamped(p);
  // With Space held the anchor travels with the pointer, so the drag moves without changing size.
  // With anchor (100, 100), a move from (200, 200) to (210, 205) puts the anchor at (110, 105).
  // This must come before lastDrag_ is overwritten.
  if (spaceDown_ && lastDrag_) anchor_ = *anchor_ + (p - *lastDrag_);
  lastDrag_ = p;
  cursor_ = p;
  redraw();
}

void OverlayView::areaRelease() {
  if (mode_ == SelectionMode::window || !display_ || heldOpen() || !overlay_) return;
  if (!anchor_) return;  // the press went to another state (inline, held open)
  const double s = scale();
  const std::optional<QRectF> sel = selection_;
  anchor_.reset();
  lastDrag_.reset();
  const QRectF frame = display_->frame;
  // Anything under two device pixels on a side counts as a click; at scale 2 that is less than one
  // point.
  if (sel && sel->width() * s >= 2 && sel->height() * s >= 2) {
    overlay_->complete(
        SelectionResult::area(display_->id, frame, sel->translated(frame.topLeft())));
    return;
  }
  selection_.reset();
  redraw();
  // A click takes the whole display in a recording pick; otherwise the overlay stays ready for
  // another drag.
  if (overlay_->recordingPick())
    overlay_->complete(SelectionResult::area(display_->id, frame, frame));
}

void OverlayView::inlinePress(QPointF p) {
  // The starting point and rectangle are kept, and each move is computed from them. Adding small
  // steps to an already snapped rectangle would lose them: at scale 1, ten moves of 0.4 pt would
  // give 0 instead of 4.
  reshape_ = Reshape{gripAt(*inlineRect_, p), p, *inlineRect_};
  updateCursor();
}

void OverlayView::inlineDrag(QPointF p) {
  inlineRect_ =
      reshapedRect(reshape_->grip, reshape_->rect, p - reshape_->start, bounds(), scale());
  redraw();
  if (onReshape_) onReshape_(*inlineRect_, false);
}

void OverlayView::inlineRelease() {
  if (!reshape_) return;
  const QRectF before = reshape_->rect;
  // Cleared before the cursor update and the callback, so both see the gesture as over.
  reshape_.reset();
  updateCursor();
  // The final report, marked true, comes only when the rectangle has changed; a plain click on a
  // grip reports nothing.
  if (inlineRect_ && *inlineRect_ != before && onReshape_) onReshape_(*inlineRect_, true);
}

// ---- keys ----

void OverlayView::keyPressEvent(QKeyEvent* event) {
  // Handled before the held-open check, so Shift is tracked in that state as well.
  if (event->key() == Qt::Key_Shift) {
    shiftDown_ = true;
    redraw();
    return;
  }
  if (heldOpen() || !overlay_) return;
  const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (overlay_->recordingPick()) overlay_->usePrevious();
      break;
    case Qt::Key_Space:
      // Space switches the mode only in a recording pick with no drag under way, and a held key
      // doesn't switch back and forth. During a drag it moves the anchor instead.
      if (overlay_->recordingPick() && !anchor_ && !event->isAutoRepeat())
        overlay_->switchMode(mode_ == SelectionMode::area ? SelectionMode::window
                                                          : SelectionMode::area);
      else
        spaceDown_ = true;
      break;
    case Qt::Key_Escape:
      overlay_->complete(SelectionResult::cancelled());
      break;
    case Qt::Key_Left:
      nudgePointer(-step, 0);
      break;
    case Qt::Key_Right:
      nudgePointer(step, 0);
      break;
    case Qt::Key_Down:
      nudgePointer(0, -step);
      break;
    case Qt::Key_Up:
      nudgePointer(0, step);
      break;
    default:
      break;
  }
}

void OverlayView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    shiftDown_ = false;
    redraw();
  } else if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    // Auto-repeat can send releases while the key is still down; acting on them would interrupt
    // the move.
    spaceDown_ = false;
  }
}

// ---- painting ----

void OverlayView::paintEvent(QPaintEvent* event) {
  // Before the window is exposed a paint would be thrown away: the exposure repaints all of it.
  if (const auto* panel = qobject_cast<const OverlayPanel*>(window());
      panel && panel->isVisible() && !panel->exposedSinceShown())
    return;
  QPainter painter(this);
  // Source mode replaces the old pixels, so a transparent fill really clears them instead of
  // leaving them as blending would.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  paintBackground(painter, event->region());
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  paintSelection(painter);
  paintCross(painter);
  paintLabel(painter);
  paintHint(painter);
}

void OverlayView::paintBackground(QPainter& painter, const QRegion& region) const {
  if (!selection_ && paintDimmedStill(painter, region)) return;
  if (still_.isNull())
    painter.fillRect(rect(), Qt::transparent);
  else
    painter.drawImage(QRectF(rect()), still_);
  // Back to blending, or the translucent black would replace the still instead of darkening it.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The dimming leaves the selection clear.
  QPainterPath dim;
  // With this rule the selection, lying inside the outer rectangle, counts twice and becomes a
  // hole.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(QRectF(rect()));
  if (selection_) dim.addRect(toWidget(*selection_));
  painter.fillPath(dim, kDim);
}

// The still dimmed in one pass straight into the pixels being painted, when they are an image the
// still maps onto pixel for pixel: a screen-sized copy followed by a screen-sized blend costs
// twice the memory traffic, and that is most of the first frame's time.
bool OverlayView::paintDimmedStill(QPainter& painter, const QRegion& region) const {
  const QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (still_.isNull() || !dimmable(still_) || !device || device->devType() != QInternal::Image)
    return false;
  auto& image = *static_cast<QImage*>(device);
  const QTransform toDevice = painter.deviceTransform();
  // Shared pixels must not be written directly, since other holders of the image would change too.
  // Transforms beyond scaling, such as rotation, can't be copied pixel for pixel.
  if (!dimmable(image) || !image.isDetached() || toDevice.type() > QTransform::TxScale)
    return false;
  const QRectF mapped = toDevice.mapRect(QRectF(rect()));
  const QRect target = mapped.toRect();
  // The view must land on whole pixels and match the still's size: 1440 x 900 points at 2x fit a
  // still of 2880 x 1800, while a width of 1251.25 pixels is left to the slower path.
  if (QRectF(target) != mapped || target.size() != still_.size() || !image.rect().contains(target))
    return false;
  // Intersecting with the target keeps each rectangle inside both images, as drawDimmed requires;
  // the translation turns it into the still's own coordinates.
  for (const QRect& r : toDevice.map(region) & target)
    drawDimmed(image, r.topLeft(), still_, r.translated(-target.topLeft()), kDim.alpha());
  return true;
}

void OverlayView::paintSelection(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  if (windowHighlight_) {
    QColor fill = systemBlue();
    fill.setAlphaF(0.2);
    QPainterPath path;
    path.addRoundedRect(toWidget(*windowHighlight_), 10, 10);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(systemBlue(), 2));
  }
  if (!selection_) return;
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a point outwards puts the 1 pt stroke just outside the selection, so it covers none of
  // the chosen content.
  painter.drawRect(toWidget(selection_->adjusted(-0.5, -0.5, 0.5, 0.5)));
  painter.setPen(QPen(QColor(0, 0, 0, 128), 1));
  painter.setBrush(Qt::white);
  for (const QRectF& square : handleSquares(*selection_)) painter.drawRect(toWidget(square));
}

void OverlayView::paintCross(QPainter& painter) const {
  if (inlineRect_ || mode_ != SelectionMode::area || !cursor_) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto lines = crossLines(*cursor_, fullCrosshair_, bounds().size());
  // A dark halo under the white strokes keeps the cross visible on light content.
  painter.setPen(QPen(QColor(0, 0, 0, 150), 3));
  for (const QLineF& line : lines) painter.drawLine(toWidget(line.p1()), toWidget(line.p2()));
  // The white strokes come after all the halos, so no halo darkens a white line where two cross.
  painter.setPen(QPen(Qt::white, 1));
  for (const QLineF& line : lines) painter.drawLine(toWidget(line.p1()), toWidget(line.p2()));
}

void OverlayView::paintLabel(QPainter& painter) const {
  if (!sizeLabel_) return;
  // updateSizeLabel sets or clears the text and its frame together, so the frame exists whenever
  // the text does.
  const QRectF frame = toWidget(*sizeLabelFrame_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, int(0.75 * 255 + 0.5)));
  painter.drawRoundedRect(frame, 4, 4);
  painter.setPen(Qt::white);
  painter.setFont(labelFont());
  painter.drawText(frame, Qt::AlignCenter, *sizeLabel_);
}

void OverlayView::paintHint(QPainter& painter) const {
  if (!hint_) return;
  const QRectF pill = toWidget(*hintFrame_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Four faint layers, 8, 6, 4 and 2 pt wider than the pill, overlap so that the shadow darkens
  // towards it; the radius grows along to keep the ends round.
  for (int i = 8; i > 0; i -= 2) {  // a soft shadow around the pill
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawRoundedRect(pill.adjusted(-i, -i, i, i), 22 + i, 22 + i);
  }
  painter.setBrush(QColor(255, 255, 255, int(0.9 * 255 + 0.5)));
  painter.drawRoundedRect(pill, 22, 22);
  painter.setPen(QColor(0, 0, 0, int(0.85 * 255 + 0.5)));
  painter.setFont(hintFont());
  // The text line sits 12 pt above the pill's bottom edge and is 20 pt high.
  painter.drawText(QRectF(pill.left(), pill.bottom() - 12 - 20, pill.width(), 20), Qt::AlignCenter,
                   *hint_);
}

}  // namespace orvixel
