/*
 * Builds the control bar and keeps it in step with the controller. Button clicks call the
 * controller directly, and its state and time signals run one refresh function that redraws the
 * dot, the time and the pause button. The bar stores no recording state of its own, so what it
 * shows follows from the controller's two values. Placement, time text and blinking are static
 * functions that depend on their arguments alone.
 */
#include "Orvixel/recording/RecordingControls.h"

#include "Orvixel/core/Icon.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

// The dot before the time: orange while paused, red otherwise.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
  // The blink is computed from the recorded time, so the dot needs no timer and is repainted only
  // when the controller reports a change.
  void set(State state, double elapsed) {
    color_ = state == State::paused ? QColor(255, 149, 0) : QColor(255, 59, 48);
    opacity_ = RecordingControls::dotOpacity(state, elapsed);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(rect());
  }

 private:
  QColor color_{255, 59, 48};
  double opacity_ = 1;
};

// The bar's background; dragging it moves the panel.
class Bar : public QWidget {
 public:
  explicit Bar(QWidget* panel) : QWidget(panel), panel_(panel) { setCursor(Qt::OpenHandCursor); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen's width, so the one-pixel outline stays inside the widget instead of
    // being cut at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.94f);
    // Without a compositor the panel cannot blend with what lies behind it, so the fill is made
    // opaque.
    if (!FloatingPanel::compositorRunning()) fill.setAlphaF(1);
    p.setBrush(fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Remembers where in the panel the press fell: a press at (500, 300) on a panel at (400, 280)
    // gives (100, 20). Subtracting that from later positions keeps the same spot under the
    // pointer.
    grab_ = event->globalPosition().toPoint() - panel_->pos();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) panel_->move(event->globalPosition().toPoint() - grab_);
  }

 private:
  QWidget* panel_;
  QPoint grab_;
};

// Hands the icon back through `icon` for callers that change it later; the button owns it as its
// parent.
QToolButton* button(QWidget* parent, Icon*& icon, const QString& name, const QString& tip,
                    int width) {
  auto* b = new QToolButton(parent);
  b->setFixedSize(width, 30);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  // Overrides the open hand that the button would inherit from the bar.
  b->setCursor(Qt::ArrowCursor);
  auto* layout = new QHBoxLayout(b);
  layout->setContentsMargins(0, 0, 0, 0);
  icon = new Icon(name, 16, b);
  icon->setColor(Qt::white);
  // Lets presses on the icon reach the button beneath it.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(icon, 0, Qt::AlignCenter);
  return b;
}

}  // namespace

QRectF RecordingControls::frameFor(const QRectF& recorded, const QRectF& screen) {
  // Global points: y is the bottom edge.
  double y = recorded.y() - kHeight - 12;
  // With the screen's bottom at 0, a recording at y 100 puts the bar at 100 - 44 - 12 = 44. At y
  // 50 the result would be -6, below the limit of 8, so the bar goes inside at 66.
  if (y < screen.y() + 8) y = recorded.y() + 16;
  double x = recorded.center().x() - kWidth / 2;
  if (x <= screen.x() + 8) x = screen.x() + 8;
  // Applied last, so the right-hand limit wins on a screen too narrow for both margins. On one
  // 1920 wide starting at 0, x ends at 1676 at most.
  x = std::min(x, screen.x() + screen.width() - kWidth - 8);
  return {x, y, kWidth, kHeight};
}

QString RecordingControls::timeText(double elapsed) {
  // Negative, infinite and NaN times become 0 before the cast, which is undefined for values that
  // do not fit. Fractions are cut: 65.9 gives "01:05", and 3725 gives "62:05".
  const auto t = static_cast<long long>(std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0);
  return QString::asprintf("%02lld:%02lld", t / 60, t % 60);
}

double RecordingControls::dotOpacity(State state, double elapsed) {
  if (state != State::recording || !std::isfinite(elapsed)) return 1;
  // Even half-seconds are bright and odd ones dim: 1.3 s doubles to 2.6, cut to 2, so 1; 1.6 s
  // gives 3, so 0.35.
  return static_cast<long long>(elapsed * 2) % 2 == 0 ? 1 : 0.35;
}

RecordingControls::RecordingControls(shell::RecordingController& controller, const QRectF& recorded,
                                     const QRectF& screen)
    : panel_(std::make_unique<FloatingPanel>(PanelLevel::Status)) {
  panel_->setCornerRadius(kHeight / 2);
  auto* bar = new Bar(panel_.get());
  bar->setPalette(QPalette(Qt::white, QColor(26, 26, 26)));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(7, 0, 7, 0);
  row->setSpacing(2);

  auto* timeGroup = new QWidget(bar);
  // A fixed width keeps the buttons from shifting as the digits change.
  timeGroup->setFixedWidth(74);
  // Presses on the time fall through to the bar, so the panel can be dragged there too.
  timeGroup->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* timeRow = new QHBoxLayout(timeGroup);
  timeRow->setContentsMargins(0, 0, 0, 0);
  timeRow->setSpacing(6);
  auto* dot = new Dot(timeGroup);
  auto* time = new QLabel(timeText(0), timeGroup);
  QFont font = time->font();
  font.setPointSizeF(13 * 0.75 * 96 / 72);  // 13 points of the bar at 96 dpi
  font.setWeight(QFont::DemiBold);
  font.setStyleHint(QFont::Monospace);
  time->setFont(font);
  time->setStyleSheet(QStringLiteral("color: white"));
  timeRow->addStretch();
  timeRow->addWidget(dot);
  timeRow->addWidget(time);
  timeRow->addStretch();
  row->addWidget(timeGroup);

  auto* divider = new QWidget(bar);
  divider->setFixedSize(1, 22);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31)"));
  row->addWidget(divider);

  Icon* pauseIcon = nullptr;
  // Takes the icons that never change; only the pause icon is needed again.
  Icon* unused = nullptr;
  QToolButton* pause =
      button(bar, pauseIcon, QStringLiteral("pause"), QStringLiteral("Pause (Alt+Shift+P)"), 32);
  QToolButton* restart =
      button(bar, unused, QStringLiteral("restart"), QStringLiteral("Restart"), 32);
  QToolButton* discard =
      button(bar, unused, QStringLiteral("trash"), QStringLiteral("Discard"), 32);
  QToolButton* stop = button(bar, unused, QStringLiteral("stop"),
                             QStringLiteral("Stop and save (Alt+Shift+R)"), 34);
  stop->setStyleSheet(
      QStringLiteral("QToolButton { background: rgb(255,59,48); border-radius: 8px; }"));
  // The row needs 14 for margins, 74 for the time, 1 for the divider, 130 for the buttons and 10
  // for five gaps: 229 of kWidth's 236. Wider content needs a larger kWidth.
  for (QToolButton* b : {pause, restart, discard, stop}) row->addWidget(b);

  QObject::connect(pause, &QToolButton::clicked, &controller,
                   [&controller] { controller.togglePause(); });
  QObject::connect(restart, &QToolButton::clicked, &controller,
                   [&controller] { controller.restartRecording(); });
  QObject::connect(discard, &QToolButton::clicked, &controller,
                   [&controller] { controller.stopRecording(false); });
  QObject::connect(stop, &QToolButton::clicked, &controller,
                   [&controller] { controller.stopRecording(true); });

  // The captured widgets are descendants of the bar, and the bar is the context of both
  // connections, so no signal reaches this function after the bar is destroyed.
  auto refresh = [&controller, dot, time, pause, pauseIcon] {
    const State state = controller.state();
    const double elapsed = controller.elapsed();
    dot->set(state, elapsed);
    time->setText(timeText(elapsed));
    const bool paused = state == State::paused;
    pauseIcon->setName(paused ? QStringLiteral("play") : QStringLiteral("pause"));
    pause->setToolTip(paused ? QStringLiteral("Resume (Alt+Shift+P)")
                             : QStringLiteral("Pause (Alt+Shift+P)"));
  };
  QObject::connect(&controller, &shell::RecordingController::stateChanged, bar, refresh);
  QObject::connect(&controller, &shell::RecordingController::elapsedChanged, bar, refresh);
  // The signals report only changes, so the first display has to be filled in by hand.
  refresh();

  panel_->setContent(bar);
  // frameFor() works with y as the bottom edge, so the frame is converted before Qt gets it.
  const QRectF qt = toQt(frameFor(recorded, screen));
  panel_->setGeometry(qt.toRect());
  panel_->orderFront();
}

// Defined here, where FloatingPanel is complete and the unique_ptr can delete it.
RecordingControls::~RecordingControls() = default;

}  // namespace orvixel
