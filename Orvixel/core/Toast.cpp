/*
 * Shows one transient notice in a single panel that is made on the first show and reused
 * afterwards. Each show cancels the previous hide timer, builds a new card that works out its own
 * size while being constructed, places the panel by that size on the screen under the pointer, and
 * starts a new timer. The panel and the current timer's token sit in one function-local state,
 * which is what lets a later show stop an earlier one's timer.
 */
#include "Orvixel/core/Toast.h"

#include "platform/core/Tasks.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvixel {
namespace {

constexpr int kMarginX = 18, kMarginY = 10, kLineGap = 2, kButtonGap = 14;
// The gap between the visible area's bottom edge and the card's lower edge.
constexpr double kAboveBottom = 80;

struct ToastState {
  FloatingPanel* panel = nullptr;
  // Token of the latest show's timer; empty until the first show.
  std::optional<CancelToken> hideTask;
};

ToastState& state() {
  static ToastState s;
  return s;
}

QFont headlineFont() {
  QFont font;
  font.setBold(true);
  return font;
}

QFont calloutFont() {
  QFont font;
  font.setPointSizeF(font.pointSizeF() * 0.92);
  return font;
}

// The token is looked at only after the sleep, so a cancelled timer still waits its full time and
// then ends without touching the panel.
QCoro::Task<> hideAfter(double seconds, CancelToken token) {
  co_await sleepForSeconds(seconds);
  if (token.isCancelled()) co_return;
  if (FloatingPanel* panel = state().panel) panel->orderOut();
}

}  // namespace

ToastView::ToastView(const QString& title, const std::optional<QString>& detail,
                     const std::optional<Action>& action, QWidget* parent)
    : QWidget(parent) {
  // Without this the corners outside the rounded path in paintEvent would be filled.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMarginX, kMarginY, kMarginX, kMarginY);
  row->setSpacing(kButtonGap);
  auto* stack = new QVBoxLayout();
  stack->setSpacing(kLineGap);
  stack->setAlignment(Qt::AlignCenter);
  row->addLayout(stack);

  // The button is measured before any text because its width comes out of the text's share: 420 -
  // 36 leaves 384 without a button, and an 80 wide one leaves 290.
  int buttonWidth = 0, buttonHeight = 0;
  if (action) {
    button_ = new QPushButton(action->title, this);
    button_->setFocusPolicy(Qt::NoFocus);
    buttonWidth = button_->sizeHint().width();
    buttonHeight = button_->sizeHint().height();
    connect(button_, &QPushButton::clicked, this, [handler = action->handler] {
      // Calling an empty std::function would throw.
      if (handler) handler();
    });
  }
  const int textMax =
      std::max(40, kMaxWidth - 2 * kMarginX - (button_ ? kButtonGap + buttonWidth : 0));

  title_ = new QLabel(title, this);
  title_->setFont(headlineFont());
  title_->setAlignment(Qt::AlignCenter);
  title_->setTextFormat(Qt::PlainText);
  const int titleNatural = QFontMetrics(title_->font()).horizontalAdvance(title) + 2;
  int textWidth = std::min(titleNatural, textMax);
  if (titleNatural > textMax) title_->setWordWrap(true);
  title_->setFixedWidth(textWidth);
  int textHeight = title_->heightForWidth(textWidth) > 0 ? title_->heightForWidth(textWidth)
                                                         : title_->sizeHint().height();
  title_->setFixedHeight(textHeight);
  stack->addWidget(title_, 0, Qt::AlignHCenter);

  if (detail) {
    detail_ = new QLabel(this);
    detail_->setFont(calloutFont());
    detail_->setTextFormat(Qt::PlainText);
    detail_->setAlignment(Qt::AlignCenter);
    QPalette palette = detail_->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, secondary);
    detail_->setPalette(palette);
    const QFontMetrics metrics(detail_->font());
    // Line breaks become spaces so that the detail stays on one line; the tooltip keeps the full
    // text.
    const QString line =
        metrics.elidedText(QString(*detail).replace('\n', ' '), Qt::ElideRight, textMax);
    detail_->setText(line);
    detail_->setToolTip(*detail);
    const int detailWidth = std::min(metrics.horizontalAdvance(line) + 2, textMax);
    // Both labels take the wider of the two widths. A wrapped title already fills textMax, so this
    // never changes the height computed for it.
    detail_->setFixedWidth(std::max(detailWidth, textWidth));
    textWidth = std::max(textWidth, detailWidth);
    title_->setFixedWidth(textWidth);
    textHeight += kLineGap + metrics.height();
    stack->addWidget(detail_, 0, Qt::AlignHCenter);
  }
  if (button_) row->addWidget(button_, 0, Qt::AlignVCenter);

  const int contentHeight = std::max(textHeight, buttonHeight);
  size_ = QSize(2 * kMarginX + textWidth + (button_ ? kButtonGap + buttonWidth : 0),
                2 * kMarginY + contentHeight);
  // The floor of 40 for the text can push the sum past the limit: a 400 wide button gives 36 + 40
  // + 14 + 400 = 490, cut to 420.
  size_.setWidth(std::min(size_.width(), kMaxWidth));
}

void ToastView::paintEvent(QPaintEvent*) {
  // A translucent card in the window colour, like a frosted material without the blur.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.94);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(path, fill);
}

FloatingPanel* Toast::panel() {
  return state().panel;
}

void Toast::show(const QString& title, const std::optional<QString>& detail,
                 const std::optional<Action>& action, double duration) {
  ToastState& s = state();
  // Otherwise a toast shown 2 seconds after a 2.5 second one would vanish after half a second.
  if (s.hideTask) s.hideTask->cancel();
  if (!s.panel) {
    s.panel = new FloatingPanel(PanelLevel::Status);
    s.panel->setCornerRadius(ToastView::kCornerRadius);
    s.panel->setFocusPolicy(Qt::NoFocus);
  }
  FloatingPanel* panel = s.panel;

  std::optional<Action> wrapped;
  if (action) {
    // Set in both branches because the panel is reused and would keep the previous toast's
    // setting.
    panel->setClickThrough(false);
    wrapped = Action{action->title, [handler = action->handler, panel] {
                       if (handler) handler();
                       panel->orderOut();
                     }};
  } else {
    panel->setClickThrough(true);
  }
  auto* view = new ToastView(title, detail, wrapped);
  panel->setContent(view);

  const QSize size = view->sizeHint();
  const QRectF visible = visibleFrameOfScreen(screenUnderMouse());
  // Here y grows upward from the bottom of the screen; toQt converts the frame before it reaches
  // the widget.
  const QRectF frame(visible.center().x() - 0.5 * size.width(), visible.y() + kAboveBottom,
                     size.width(), size.height());
  panel->setGeometry(toQt(frame).toRect());
  panel->orderFront();

  CancelToken token;
  // Kept before the timer starts, so the next show can cancel it. The returned task is dropped,
  // and the coroutine runs on by itself.
  s.hideTask = token;
  hideAfter(duration, token);
}

}  // namespace orvixel
