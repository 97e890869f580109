#include "Orvixel/recording/CameraBubble.h"

#include "Orvixel/recording/ClearGround.h"

#include "Orvixel/core/Prefs.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/FloatingPanel.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

// The preview: the latest picture mirrored and cropped to fill the bubble, on black, inside a
// white border; a drag moves the panel, a right click opens the menu.
class BubbleView : public QWidget {
 public:
  BubbleView(CameraBubble& bubble, FloatingPanel* panel)
      : QWidget(panel), bubble_(bubble), panel_(panel) {
    setCursor(Qt::OpenHandCursor);
  }

  // Scaled to the bubble first (aspect fill, cropped to it), then mirrored: each picture is
  // drawn as it comes, so the work per picture stays at the bubble's size.
  void show(const QImage& picture) {
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (picture.isNull() || pixels.isEmpty()) return;
    const QImage filled =
        picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop(
        QPoint((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2),
        pixels);
    picture_ = CameraBubble::mirrored(filled.copy(crop));
    picture_.setDevicePixelRatio(devicePixelRatioF());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    clearGround(p, rect());
    const QRectF bounds = QRectF(rect());
    const double radius = bubble_.round() ? bounds.width() / 2 : CameraBubble::kRectangleRadius;
    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    p.fillPath(outline, Qt::black);
    if (!picture_.isNull()) {
      // Aspect fill: the picture covers the bubble, its overhang cut off.
      const QSizeF fitted =
          QSizeF(picture_.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(bounds.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
      p.save();
      p.setClipPath(outline);
      p.drawImage(target, picture_);
      p.restore();
    }
    p.setPen(QPen(QColor(255, 255, 255, int(0.85 * 255)), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1),
                      std::max(0.0, radius - 1));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    grab_ = event->globalPosition().toPoint() - panel_->pos();
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) panel_->move(event->globalPosition().toPoint() - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { setCursor(Qt::OpenHandCursor); }
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu* menu = bubble_.makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }

 private:
  CameraBubble& bubble_;
  FloatingPanel* panel_;
  QImage picture_;
  QPoint grab_;
};

}  // namespace

CameraBubble::CameraBubble(const QString& cameraID, const QPointF& origin,
                           std::unique_ptr<CameraFeed> feed)
    : panel_(std::make_unique<FloatingPanel>(PanelLevel::AboveOverlay)),
      feed_(feed ? std::move(feed) : makeCameraFeed()),
      size_(sizeFor(defaults().value(QString::fromLatin1(key::cameraSize)))) {
  auto* view = new BubbleView(*this, panel_.get());
  panel_->setContent(view);
  connect(feed_.get(), &CameraFeed::frame, view, &BubbleView::show);
  // The bottom-left corner at `origin`; from then on the top-left corner stays where it is.
  panel_->setGeometry(toQt(QRectF(origin, QSizeF(size_, size_))).toAlignedRect());
  setDevice(cameraID);
  applySize();
  panel_->orderFront();
  feed_->start();
}

CameraBubble::~CameraBubble() {
  close();
}

QSizeF CameraBubble::bubbleSize() const {
  return {size_, round_ ? size_ : 0.75 * size_};
}

void CameraBubble::setDevice(const QString& cameraID) {
  feed_->setDevice(cameraID);
}

void CameraBubble::setSize(double size) {
  size_ = sizeFor(size);
  defaults().setValue(QString::fromLatin1(key::cameraSize), int(std::lround(size_)));
  applySize();
}

void CameraBubble::setRound(bool round) {
  round_ = round;
  applySize();
}

void CameraBubble::close() {
  feed_->stop();
  panel_->orderOut();
}

// The left and the top edge stay; the shaped outline (without a compositing manager) follows.
void CameraBubble::applySize() {
  const QSizeF size = bubbleSize();
  panel_->setGeometry(QRect(panel_->geometry().topLeft(), QSize(int(std::lround(size.width())),
                                                                int(std::lround(size.height())))));
  panel_->setCornerRadius(round_ ? size.width() / 2 : kRectangleRadius);
  panel_->update();
}

QMenu* CameraBubble::makeMenu() {
  auto* menu = new QMenu;
  QPointer<CameraBubble> self(this);
  struct Size {
    const char* title;
    double value;
  };
  static constexpr Size kSizes[] = {
      {"Small", 120}, {"Medium", 180}, {"Large", 260}, {"Extra large", 360}};
  for (const Size& s : kSizes) {
    QAction* item = menu->addAction(QString::fromLatin1(s.title));
    item->setCheckable(true);
    item->setChecked(size_ == s.value);
    const double value = s.value;
    connect(item, &QAction::triggered, menu, [self, value] {
      if (self) self->setSize(value);
    });
  }
  menu->addSeparator();
  for (const bool round : {true, false}) {
    QAction* item = menu->addAction(round ? QStringLiteral("Circle") : QStringLiteral("Rectangle"));
    item->setCheckable(true);
    item->setChecked(round_ == round);
    connect(item, &QAction::triggered, menu, [self, round] {
      if (self) self->setRound(round);
    });
  }
  return menu;
}

double CameraBubble::sizeFor(const QVariant& stored) {
  bool ok = false;
  const double value = stored.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 180;
  return std::clamp(value, 120.0, 360.0);
}

QImage CameraBubble::mirrored(const QImage& picture) {
  return picture.mirrored(true, false);
}

}  // namespace orvixel
