#include "Orvixel/recording/ClickRipples.h"

#include "Orvixel/recording/ClearGround.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/RecordingRules.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvixel {
namespace {

constexpr double kStroke = 2.5;
constexpr double kFillAlpha = 0.25;

const QEasingCurve& easeOut() {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve;
}

struct Ring {
  QPointF centre;  // view coordinates
  double radius;
  QColor color;
  QElapsedTimer age;
};

}  // namespace

// Draws the rings and drops them when their time is up. With a compositing manager the panel is
// clear and each ring fades; without one the panel is opaque, so it is cut to the rings' outlines
// (to nothing while there is none: a shape outside the window, since an empty one means no shape
// at all), and a ring shows at full strength until it has grown. The panel stays mapped either
// way: mapping a screen-sized window again would repaint all of it.
class RippleView : public QWidget {
 public:
  explicit RippleView(FloatingPanel* panel)
      : QWidget(panel), panel_(panel), composited_(FloatingPanel::compositorRunning()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A ring moves once per recorded frame: frames in between would be drawn (and, without a
    // compositing manager, reshaped) for nobody. Slower movies still get smooth rings on screen.
    const int fps = recording::recordingFPS(defaults().value(QString::fromLatin1(key::recordFPS)));
    frame_.setTimerType(Qt::PreciseTimer);
    frame_.setInterval(1000 / std::max(fps, 30));
    QObject::connect(&frame_, &QTimer::timeout, this, [this] { advance(); });
  }

  void add(const QPointF& centre, double radius, const QColor& color) {
    Ring ring{centre, radius, color, {}};
    ring.age.start();
    rings_.push_back(ring);
    if (!frame_.isActive()) frame_.start();
    advance();
  }

  int count() const { return int(rings_.size()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    clearGround(p, rect());
    const bool composited = composited_;
    for (const Ring& ring : rings_) {
      const ClickRipples::Look look = ClickRipples::lookAt(ring.age.nsecsElapsed() / 1e9);
      if (look.scale <= 0) continue;
      const double s = look.scale;
      QColor fill = ring.color;
      fill.setAlphaF(kFillAlpha);
      p.setOpacity(composited ? look.opacity : 1);
      p.setBrush(composited ? QBrush(fill) : QBrush(Qt::NoBrush));
      p.setPen(QPen(ring.color, kStroke * s));
      p.drawEllipse(ring.centre, ring.radius * s, ring.radius * s);
    }
  }

 private:
  static QRect boundsOf(const Ring& ring, double scale) {
    const double reach = (ring.radius + kStroke) * scale + 2;
    return QRectF(ring.centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
        .toAlignedRect();
  }

  void advance() {
    QRegion dirty;
    for (const Ring& ring : rings_) dirty += boundsOf(ring, 1.3);
    rings_.erase(std::remove_if(rings_.begin(), rings_.end(),
                                [](const Ring& r) {
                                  return r.age.nsecsElapsed() / 1e9 >= ClickRipples::kLifeSeconds;
                                }),
                 rings_.end());
    if (rings_.empty()) frame_.stop();
    if (!composited_) reshape();
    update(dirty);
  }

  // The opaque panel shows only the rings' outlines.
  void reshape() {
    QRegion shape;
    for (const Ring& ring : rings_) {
      const ClickRipples::Look look = ClickRipples::lookAt(ring.age.nsecsElapsed() / 1e9);
      if (look.opacity <= 0) continue;
      const double outer = (ring.radius + kStroke / 2) * look.scale + 1;
      const double inner = std::max(0.0, (ring.radius - kStroke / 2) * look.scale - 1);
      auto disc = [&](double r) {
        return QRegion(QRectF(ring.centre - QPointF(r, r), QSizeF(2 * r, 2 * r)).toAlignedRect(),
                       QRegion::Ellipse);
      };
      shape += disc(outer) - disc(inner);
    }
    panel_->setMask(shape.isEmpty() ? nothing() : shape);
  }

 public:
  static QRegion nothing() { return QRegion(-2, -2, 1, 1); }

 private:
  FloatingPanel* panel_;
  const bool composited_;  // asked once: the answer is an X round trip
  std::vector<Ring> rings_;
  QTimer frame_;
};

ClickRipples::ClickRipples(const QRectF& screenFrame, MonitorFactory monitors)
    : screenFrame_(screenFrame), panel_(std::make_unique<FloatingPanel>(PanelLevel::AboveOverlay)) {
  panel_->setClickThrough(true);
  view_ = new RippleView(panel_.get());
  panel_->setContent(view_);
  panel_->setGeometry(toQt(screenFrame_).toAlignedRect());
  // The window exists from the start, so the recorder can keep it in the picture.
  panel_->winId();
  panel_->orderFront();
  // After showing: the panel puts its own outline back when it is shown.
  if (!FloatingPanel::compositorRunning()) panel_->setMask(RippleView::nothing());
  if (!monitors)
    monitors = [](ClickMonitor::Handler handler) { return makeClickMonitor(std::move(handler)); };
  monitor_ = monitors([this](const Click& click) {
    if (click.down) showRipple(!click.left);
  });
}

ClickRipples::~ClickRipples() {
  monitor_.reset();
  panel_->orderOut();
}

void ClickRipples::showRipple(bool right) {
  showRippleAt(mouseLocation(), right);
}

void ClickRipples::showRippleAt(const QPointF& p, bool right) {
  // An unflipped point-in-rectangle test: the bottom and left edges count, the others do not.
  const QRectF& f = screenFrame_;
  if (!(p.x() >= f.left() && p.x() < f.left() + f.width() && p.y() >= f.top() &&
        p.y() < f.top() + f.height()))
    return;
  const double radius = radiusFor(defaults().value(QString::fromLatin1(key::clickSize)));
  const QVariant name = defaults().value(QString::fromLatin1(key::clickColor));
  const QColor color =
      right ? QColor(255, 149, 0)
            : colorForName(name.typeId() == QMetaType::QString ? name.toString() : QString());
  // Panel coordinates run down from the panel's top-left corner.
  const QPointF centre(p.x() - f.left(), f.top() + f.height() - p.y());
  view_->add(centre, radius, color);
}

int ClickRipples::ringCount() const {
  return view_->count();
}

QColor ClickRipples::colorForName(const QString& name) {
  if (name == QLatin1String("red")) return {255, 59, 48};
  if (name == QLatin1String("yellow")) return {255, 204, 0};
  if (name == QLatin1String("green")) return {40, 205, 65};
  if (name == QLatin1String("blue")) return {0, 122, 255};
  return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

double ClickRipples::radiusFor(const QVariant& stored) {
  bool ok = false;
  const double value = stored.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 22;
  return std::clamp(value, 16.0, 32.0);
}

ClickRipples::Look ClickRipples::lookAt(double seconds) {
  if (!(seconds >= 0) || seconds >= kLifeSeconds) return {};
  const double progress = easeOut().valueForProgress(std::min(1.0, seconds / kGrowSeconds));
  return {0.35 + (1.25 - 0.35) * progress, 1 - progress};
}

}  // namespace orvixel
