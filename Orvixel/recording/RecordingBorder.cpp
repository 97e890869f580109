#include "Orvixel/recording/RecordingBorder.h"

#include "Orvixel/recording/ClearGround.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace orvixel {
namespace {

// The dashed outline: 2 points wide, 6 on and 4 off, rounded by 4, drawn wholly inside the
// panel, in the system red at 85 %.
// A view shows the part of the outline that falls on its panel: `outline` is the whole frame's
// rectangle in this view's coordinates.
class FrameView : public QWidget {
 public:
  explicit FrameView(QRectF outline) : outline_(outline) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    clearGround(p, rect());
    QPen pen(QColor(255, 59, 48, int(0.85 * 255)), 2);
    pen.setDashPattern({6.0 / 2, 4.0 / 2});  // Qt measures dashes in pen widths
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawRoundedRect(outline_.adjusted(1, 1, -1, -1), 4, 4);
  }

 private:
  QRectF outline_;
};

// Black at 45 % over the whole panel except `hole` (panel coordinates).
class VeilView : public QWidget {
 public:
  VeilView(QRectF hole, QWidget* parent = nullptr) : QWidget(parent), hole_(hole) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(rect());
    path.addRect(hole_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.fillPath(path, QColor(0, 0, 0, int(0.45 * 255)));
  }

 private:
  QRectF hole_;
};

void place(FloatingPanel* panel, const QRectF& globalRect) {
  panel->setGeometry(toQt(globalRect).toAlignedRect());
}

}  // namespace

RecordingBorder::RecordingBorder() = default;

RecordingBorder::~RecordingBorder() {
  hide();
}

std::optional<RecordingBorder::Veil> RecordingBorder::veilFor(const QRectF& rect) {
  for (QScreen* screen : screenList()) {
    const QRectF frame = frameOfScreen(screen);
    if (frame.intersects(rect)) return Veil{frame, rect};
  }
  return std::nullopt;
}

void RecordingBorder::show(const QRectF& rect) {
  if (defaults().boolValue(QString::fromLatin1(key::recordDim))) {
    // A veil needs translucency; without a compositing manager it would black the screen out,
    // so then there is only the frame.
    if (auto veil = veilFor(rect); veil && FloatingPanel::compositorRunning()) {
      auto* panel = new FloatingPanel(PanelLevel::Floating);
      panel->setClickThrough(true);
      // The hole in the panel's own top-down coordinates.
      const QRectF screenQt = toQt(veil->screen);
      const QRectF holeQt = toQt(veil->hole).translated(-screenQt.topLeft());
      panel->setContent(new VeilView(holeQt));
      place(panel, veil->screen);
      panel->orderFront();
      veil_ = panel;
    }
  }
  // The outer rectangle and the four sides of the band around `rect`, in Qt coordinates.
  const QRectF inner = toQt(rect);
  const QRectF outer = inner.adjusted(-kOutset, -kOutset, kOutset, kOutset);
  const QRectF sides[] = {
      {outer.left(), outer.top(), outer.width(), kOutset},
      {outer.left(), inner.bottom(), outer.width(), kOutset},
      {outer.left(), inner.top(), kOutset, inner.height()},
      {inner.right(), inner.top(), kOutset, inner.height()},
  };
  for (const QRectF& side : sides) {
    auto* panel = new FloatingPanel(PanelLevel::Status);
    panel->setClickThrough(true);
    panel->setContent(new FrameView(outer.translated(-side.topLeft())));
    panel->setGeometry(side.toAlignedRect());
    panel->orderFront();
    frame_.append(panel);
  }
}

QList<FloatingPanel*> RecordingBorder::framePanels() const {
  QList<FloatingPanel*> panels;
  for (const auto& p : frame_) {
    if (p) panels << p.data();
  }
  return panels;
}

void RecordingBorder::hide() {
  for (const auto& panel : std::exchange(frame_, {})) {
    if (!panel) continue;
    panel->orderOut();
    delete panel.data();
  }
  if (veil_) {
    veil_->orderOut();
    delete veil_.data();
  }
}

}  // namespace orvixel
