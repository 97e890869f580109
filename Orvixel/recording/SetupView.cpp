/*
 * Turns mouse and key input over one display into changes of the area held by the model, and
 * paints the result. A left press picks a drag and stores it in drag_, moves feed it to dragTo,
 * and the release clears it. dragTo hands the new area to the model and asks for no repaint
 * itself: the onRectChange hook set in the constructor leads back to updateLayers, which repaints,
 * places the options panel and picks the cursor. The model must outlive the view, since the
 * destructor still writes to it.
 */
#include "Orvixel/recording/SetupView.h"

#include "Orvixel/recording/RecordingSetupModel.h"
#include "Orvixel/recording/SetupHUD.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

constexpr double kHandleHit = 9;
constexpr double kHandleDiameter = 9;
constexpr double kHandleCursorSide = 16;
// At this side neighbouring handles sit 20 points apart, more than twice kHandleHit, so their hit
// circles do not overlap.
constexpr double kMinSide = 40;
constexpr double kMinDraw = 4;

bool isCorner(const SetupView::Resize& r) {
  return (r.left || r.right) && (r.top || r.bottom);
}

// A soft shadow under a card: black at 35 %, spread over 14 points, 6 points lower.
void paintCardShadow(QPainter& p, const QRectF& card) {
  constexpr int kBlur = 14;
  const QRectF base = card.translated(0, 6);
  p.setPen(Qt::NoPen);
  // Fourteen translucent shapes are stacked from the widest inwards, so the shadow darkens towards
  // the card. Alpha runs from about 0.004 at i = 14 to 0.051 at i = 1, and under the card the
  // layers add up to roughly 0.32.
  for (int i = kBlur; i >= 1; --i) {
    const double alpha = 0.35 * (1.0 - double(i) / (kBlur + 1)) / kBlur * 2.2;
    p.setBrush(QColor::fromRgbF(0, 0, 0, std::min(alpha, 1.0)));
    p.drawRoundedRect(base.adjusted(-i, -i, i, i), 12 + i, 12 + i);
  }
}

}  // namespace

SetupView::SetupView(RecordingSetupModel& model, QImage backdrop, QWidget* parent)
    : QWidget(parent), model_(model), backdrop_(std::move(backdrop)) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  // The panel has to exist before the hooks and the resize, as updateLayers and offsetHUD both use
  // hud_.
  hud_ = new SetupHUD(model_, this);
  model_.onRectChange = [this] { updateLayers(); };
  model_.moveHUD = [this](QSizeF offset) { offsetHUD(offset); };
  resize(int(std::lround(model_.screen().frame.width())),
         int(std::lround(model_.screen().frame.height())));
  // Qt holds back a hidden widget's resize event until it is shown, so the first layout is done
  // here.
  updateLayers();
}

SetupView::~SetupView() {
  // Both hooks capture `this`; left set, they would call into a destroyed view.
  model_.onRectChange = nullptr;
  model_.moveHUD = nullptr;
}

// Taken from the model and not from size(), which the constructor rounded to whole numbers.
QSizeF SetupView::viewSize() const {
  return model_.wholeScreen().size();
}

QPointF SetupView::toModel(const QPointF& p) const {
  return QPointF(p.x(), viewSize().height() - p.y());
}

// The y-up origin is the lower edge, so the height comes off too: in a view 900 high, y 200 with
// height 300 gives a widget top of 400.
QRectF SetupView::toWidget(const QRectF& r) const {
  return QRectF(r.x(), viewSize().height() - r.y() - r.height(), r.width(), r.height());
}

// In y-up points a.top() is the smaller y, the lower edge on screen, so the handles at y1 carry
// the `top` flag. The order runs clockwise from the upper left corner.
std::array<std::pair<QPointF, SetupView::Resize>, 8> SetupView::handles(const QRectF& a) {
  const double x0 = a.left(), x1 = a.left() + a.width(), xm = a.center().x();
  const double y0 = a.top(), y1 = a.top() + a.height(), ym = a.center().y();
  return {{{{x0, y1}, {true, false, true, false}},
           {{xm, y1}, {false, false, true, false}},
           {{x1, y1}, {false, true, true, false}},
           {{x1, ym}, {false, true, false, false}},
           {{x1, y0}, {false, true, false, true}},
           {{xm, y0}, {false, false, false, true}},
           {{x0, y0}, {true, false, false, true}},
           {{x0, ym}, {true, false, false, false}}}};
}

// Example: a 400 x 200 panel and a 300 x 300 area at (100, 300) in a 1440 x 900 view. 300 is less
// than 432, so it does not fit inside; below, 300 - 200 - 16 = 84 is at least 8, so the origin is
// (50, 84).
QPointF SetupView::placeHUD(const QRectF& r, const QSizeF& hud, const QSizeF& view) {
  const double hw = hud.width(), hh = hud.height();
  const double minY = r.top(), maxY = r.top() + r.height();
  QPointF origin((view.width() - hw) / 2, (view.height() - hh) / 2);
  if (r.width() >= hw + 32 && r.height() >= hh + 32)
    origin = QPointF(r.center().x() - hw / 2, r.center().y() - hh / 2);
  else if (minY - hh - 16 >= 8)
    origin = QPointF(r.center().x() - hw / 2, minY - hh - 16);
  else if (maxY + 16 + hh <= view.height() - 8)
    origin = QPointF(r.center().x() - hw / 2, maxY + 16);
  // min over max, not std::clamp, whose result is undefined once a wide panel makes the upper
  // bound fall below 8.
  origin.setX(std::min(std::max(origin.x(), 8.0), view.width() - hw - 8));
  return origin;
}

void SetupView::updateLayers() {
  update();
  // An origin left by offsetHUD wins over the computed one, so the panel stays where the user put
  // it while the area changes.
  placeHUDAt(hudOrigin_.value_or(placeHUD(model_.rect(), hud_->sizeHint(), viewSize())));
  updateCursor(toModel(mapFromGlobal(QCursor::pos())));
}

void SetupView::placeHUDAt(QPointF origin) {
  placedOrigin_ = origin;
  hud_->setGeometry(toWidget(QRectF(origin, hud_->sizeHint())).toAlignedRect());
}

void SetupView::offsetHUD(QSizeF offset) {
  const QSizeF size = hud_->sizeHint();
  const QSizeF view = viewSize();
  // Starts from placedOrigin_, which is set for computed and dragged places alike. The inner max
  // keeps the upper bound at 0 or more when the panel is larger than the view.
  hudOrigin_ = QPointF(std::clamp(placedOrigin_.x() + offset.width(), 0.0,
                                  std::max(0.0, view.width() - size.width())),
                       std::clamp(placedOrigin_.y() + offset.height(), 0.0,
                                  std::max(0.0, view.height() - size.height())));
  placeHUDAt(*hudOrigin_);
  // The view itself paints the card shadows, so moving the child panel is not enough.
  update();
}

void SetupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateLayers();
}

// ---- Painting -----------------------------------------------------------------------------------

void SetupView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Source mode replaces the old pixels, alpha included; blending a transparent colour over them
  // would leave the previous frame standing.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  if (!backdrop_.isNull()) p.drawImage(QRectF(rect()), backdrop_);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);

  const QRectF area = toWidget(model_.rect());
  QPainterPath dim;
  // The area lies inside both rectangles, so the odd-even rule leaves it as an undimmed hole.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(QRectF(rect()));
  dim.addRect(area);
  p.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.45));

  QPen dash(QColor::fromRgbF(1, 1, 1, 0.9), 1);
  dash.setDashPattern({5, 4});
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  // Half a point outwards puts the whole 1-point line outside the area.
  p.drawRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));

  if (!model_.isWholeScreen()) {
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35), 0.5));
    p.setBrush(Qt::white);
    for (const auto& [point, edges] : handles(model_.rect())) {
      const QPointF c(point.x(), viewSize().height() - point.y());
      p.drawEllipse(c, kHandleDiameter / 2, kHandleDiameter / 2);
    }
  }
  for (const QRect& card : hud_->cardRects()) paintCardShadow(p, card.translated(hud_->pos()));
}

// ---- Mouse and keys -----------------------------------------------------------------------------

void SetupView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    model_.answer(std::nullopt);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPointF p = toModel(event->position());
  const QRectF r = model_.rect();
  // Handles are tried before the inside, because part of each hit circle lies within the area and
  // would otherwise start a move.
  if (!model_.isWholeScreen()) {
    for (const auto& [point, edges] : handles(r)) {
      if (std::hypot(point.x() - p.x(), point.y() - p.y()) <= kHandleHit) {
        drag_ = edges;
        return;
      }
    }
  }
  if (r.contains(p)) {
    drag_ = Move{p};
    setCursor(Qt::ClosedHandCursor);
  } else {
    drag_ = Draw{p};
  }
}

void SetupView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = toModel(event->position());
  if (!drag_) {
    updateCursor(p);
    return;
  }
  const QSizeF view = viewSize();
  // Positions can lie outside the widget while a button is held, so a drag only sees points within
  // the view.
  dragTo(QPointF(std::clamp(p.x(), 0.0, view.width()), std::clamp(p.y(), 0.0, view.height())));
}

void SetupView::dragTo(QPointF p) {
  const QRectF r = model_.rect();
  const QSizeF view = viewSize();
  QRectF next;
  // Moves add the step since the last event and stop at the sides: in a view 1440 wide, an area
  // 400 wide stops at x = 1040.
  if (auto* move = std::get_if<Move>(&*drag_)) {
    const double x =
        std::min(std::max(r.x() + p.x() - move->last.x(), 0.0), view.width() - r.width());
    const double y =
        std::min(std::max(r.y() + p.y() - move->last.y(), 0.0), view.height() - r.height());
    next = QRectF(x, y, r.width(), r.height());
    move->last = p;
  } else if (auto* draw = std::get_if<Draw>(&*drag_)) {
    // A freely drawn rectangle cannot keep a fixed ratio, so the ratio is dropped first.
    model_.setRatio(std::nullopt);
    const QPointF a = draw->start;
    next = QRectF(std::min(a.x(), p.x()), std::min(a.y(), p.y()), std::abs(p.x() - a.x()),
                  std::abs(p.y() - a.y()));
    // From (100, 100) to (103, 200) is only 3 wide, so no new area is set.
    if (next.width() < kMinDraw || next.height() < kMinDraw) return;
  } else {
    const Resize& e = std::get<Resize>(*drag_);
    double x0 = r.left(), x1 = r.left() + r.width(), y0 = r.top(), y1 = r.top() + r.height();
    // Each moved edge stops kMinSide short of the opposite one, so the rectangle cannot turn
    // inside out.
    if (e.left) x0 = std::min(x1 - kMinSide, p.x());
    if (e.right) x1 = std::max(p.x(), x0 + kMinSide);
    if (e.bottom) y0 = std::min(y1 - kMinSide, p.y());
    if (e.top) y1 = std::max(p.y(), y0 + kMinSide);
    // The ratio is width over height. Corners and side handles let the width lead: at ratio 2, a
    // width of 400 gives a height of 200, with the edge opposite a dragged corner fixed. Side, top
    // and bottom handles spread the derived length evenly about the centre.
    if (const std::optional<double> ratio = model_.ratio()) {
      if (e.left || e.right) {
        const double h = (x1 - x0) / *ratio;
        if (e.bottom) {
          y0 = y1 - h;
        } else if (e.top) {
          y1 = y0 + h;
        } else {
          y0 = r.center().y() - h / 2;
          y1 = y0 + h;
        }
      } else {
        const double w = (y1 - y0) * *ratio;
        x0 = r.center().x() - w / 2;
        x1 = x0 + w;
      }
    }
    // An edge derived from the ratio was not bounded by the pointer and may leave the display,
    // hence the cut.
    next = QRectF(x0, y0, x1 - x0, y1 - y0).intersected(model_.wholeScreen());
  }
  model_.setRect(RecordingSetupModel::snapped(next, model_.screen().scale));
}

void SetupView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (drag_ && std::holds_alternative<Draw>(*drag_)) {
    const QRectF r = model_.rect();
    // Drawing accepts sides from kMinDraw up, so short ones are raised at the end: 100 x 10 asks
    // for 100 x 40.
    if (r.width() < kMinSide || r.height() < kMinSide)
      model_.setSetupSize(std::max(kMinSide, r.width()), std::max(kMinSide, r.height()));
  }
  // Cleared before updateCursor, which would return early during a move and keep the closed hand.
  drag_.reset();
  updateCursor(toModel(event->position()));
}

void SetupView::updateCursor(const QPointF& p) {
  if (drag_ && std::holds_alternative<Move>(*drag_)) return;
  const QRectF r = model_.rect();
  if (!model_.isWholeScreen()) {
    for (const auto& [point, edges] : handles(r)) {
      const QRectF square(point.x() - kHandleCursorSide / 2, point.y() - kHandleCursorSide / 2,
                          kHandleCursorSide, kHandleCursorSide);
      if (!square.contains(p)) continue;
      if (isCorner(edges))
        setCursor(Qt::CrossCursor);
      else
        setCursor(edges.left || edges.right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
      return;
    }
  }
  setCursor(r.adjusted(6, 6, -6, -6).contains(p) ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void SetupView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The answer is true for a GIF, false for a video and nullopt for a cancel.
      model_.answer(event->modifiers().testFlag(Qt::AltModifier));
      return;
    case Qt::Key_Escape:
      model_.answer(std::nullopt);
      return;
    case Qt::Key_F:
      if (event->modifiers().testFlag(Qt::ControlModifier)) {
        model_.toggleWholeScreen();
        return;
      }
      break;
    default:
      break;
  }
  // Handled keys have returned by now; the rest, a plain F among them, go on to the parent widget.
  event->ignore();
}

}  // namespace orvixel
