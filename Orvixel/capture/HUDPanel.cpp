/*
 * Builds the two floating panels of a scrolling capture, the controls and the live preview, both
 * driven by one HUDModel. Buttons and keys write to the model, apart from Auto-Scroll, which runs
 * the caller's callback; the model's signals then bring the views up to date. The views hold the
 * model by reference, so it must outlive both panels. The caller owns the returned panels, which
 * are already on screen.
 */
#include "Orvixel/capture/HUDPanel.h"

#include "Orvixel/capture/HUDModel.h"
#include "Orvixel/capture/ScrollingCapture.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/KeyPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvixel {
namespace {

constexpr int kWidth = 420;

QPushButton* button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // A clicked button must not take the keyboard focus, or Return and Escape could go to it and not
  // to the panel's key handler.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

HUDView::HUDView(HUDModel& model, std::function<void()> autoScroll, QWidget* parent)
    : QWidget(parent), model_(model) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(kWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(2);
  title_ = new QLabel(this);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(13);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  subtitle_ = new QLabel(this);
  QFont subtitleFont = subtitle_->font();
  subtitleFont.setPixelSize(11);
  subtitle_->setFont(subtitleFont);
  subtitle_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 178);"));
  lines->addWidget(title_);
  lines->addWidget(subtitle_);
  row->addLayout(lines);
  row->addStretch(1);
  auto_ = button(QStringLiteral("Auto-Scroll"), this);
  cancel_ = button(QStringLiteral("Cancel"), this);
  start_ = button(QStringLiteral("Start Capture"), this);
  done_ = button(QStringLiteral("Done"), this);
  start_->setDefault(true);
  done_->setDefault(true);
  for (QPushButton* b : {auto_, cancel_, start_, done_}) row->addWidget(b);

  connect(cancel_, &QPushButton::clicked, this, [this] { model_.setFinished(false); });
  connect(start_, &QPushButton::clicked, this, [this] { model_.setStarted(true); });
  connect(done_, &QPushButton::clicked, this, [this] { model_.setFinished(true); });
  connect(auto_, &QPushButton::clicked, this, [autoScroll] { autoScroll(); });
  // These three signals share one bool signature and fit in one list; heightChanged carries an int
  // and is connected apart.
  for (auto signal :
       {&HUDModel::startedChanged, &HUDModel::lostChanged, &HUDModel::autoScrollChanged})
    connect(&model_, signal, this, &HUDView::refresh);
  connect(&model_, &HUDModel::heightChanged, this, &HUDView::refresh);
  // The model signals changes only, so the state it already has must be shown once by hand.
  refresh();
}

// The first matching state wins: a started capture that is both auto-scrolling and lost shows the
// auto-scrolling text.
QString HUDView::title(const HUDModel& m) {
  if (!m.started()) return QStringLiteral("Scroll to where it starts");
  if (m.autoScroll()) return QStringLiteral("Auto-scrolling · move the mouse to stop");
  if (m.lost()) return QStringLiteral("Scroll slower");
  return QStringLiteral("Scroll to capture");
}

QString HUDView::subtitle(const HUDModel& m) {
  if (!m.started()) return QStringLiteral("Then Start Capture");
  return QStringLiteral("%1 pt tall").arg(m.height());
}

// Sets the texts and buttons from the whole model, whichever signal came. Cancel stays visible
// throughout; Start Capture gives way to Done once started, and Auto-Scroll shows only while
// started and not yet scrolling by itself.
void HUDView::refresh() {
  title_->setText(title(model_));
  title_->setStyleSheet(model_.lost() ? QStringLiteral("color: #ff9f0a;")
                                      : QStringLiteral("color: white;"));
  subtitle_->setText(subtitle(model_));
  const bool started = model_.started();
  start_->setVisible(!started);
  done_->setVisible(started);
  auto_->setVisible(started && !model_.autoScroll());
}

void HUDView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The widget itself is translucent, so this fill is the panel's visible background: black at
  // alpha 191 of 255.
  p.setBrush(QColor(0, 0, 0, int(0.75 * 255)));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

std::unique_ptr<KeyPanel> makeHUDPanel(HUDModel& model, const QRectF& area, const QRectF& visible,
                                       std::function<void()> autoScroll) {
  auto panel = std::make_unique<KeyPanel>(PanelLevel::Status);
  panel->setCornerRadius(12);
  auto* view = new HUDView(model, std::move(autoScroll));
  panel->setContent(view);
  const QSizeF size = view->sizeHint();
  // Rounded outwards to whole units, so nothing is cut: a left edge at 10.4 and a width of 420
  // give 10 to 431.
  panel->setGeometry(toQt(ScrollingCapture::hudFrame(size, area, visible)).toAlignedRect());
  HUDModel* m = &model;
  panel->onKey = [m](int key) {
    // Key_Return is the main key and Key_Enter the one on the numeric keypad.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!m->started()) {
        m->setStarted(true);
      } else {
        m->setFinished(true);
      }
    } else if (key == Qt::Key_Escape) {
      m->setFinished(false);
    }
  };
  // Shown last, when the key handler and the position are set, so the first key press is already
  // handled.
  panel->orderFrontTakingKeys();
  return panel;
}

PreviewView::PreviewView(HUDModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&model_, &HUDModel::previewChanged, this, qOverload<>(&QWidget::update));
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 10, 10);
  p.setClipPath(clip);
  p.fillRect(rect(), QColor(0, 0, 0, int(0.75 * 255)));
  if (const auto& image = model_.preview()) {
    const double w = width();
    // Scaled to the view's width and aligned to its bottom: an 800x3000 image in a 160x400 view
    // becomes 600 high and starts at -200, which hides its oldest rows. An image shorter than the
    // view leaves background above it. The lower bound of 1 avoids dividing by a zero width.
    const double h = image->height() * w / std::max(image->width(), 1);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, height() - h, w, h), *image);
  }
  // The outline is drawn unclipped, and inset by half a unit so that its 1-wide pen stays inside
  // the widget.
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, int(0.25 * 255)), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

std::unique_ptr<FloatingPanel> makePreviewPanel(HUDModel& model, const QRectF& area,
                                                const QRectF& visible) {
  auto panel = std::make_unique<FloatingPanel>(PanelLevel::Status);
  panel->setCornerRadius(10);
  // Lets the pointer through to what lies beneath; the plain orderFront() below does not ask for
  // the keyboard, which the control panel takes.
  panel->setClickThrough(true);
  panel->setContent(new PreviewView(model));
  panel->setGeometry(toQt(ScrollingCapture::previewFrame(area, visible)).toAlignedRect());
  panel->orderFront();
  return panel;
}

}  // namespace orvixel
