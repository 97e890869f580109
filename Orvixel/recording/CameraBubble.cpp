#include "Orvixel/recording/CameraBubble.h"

#include "Orvixel/recording/BubbleLayers.h"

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
#include <optional>
#include <vector>

namespace orvixel {
namespace {

// The preview: the latest picture mirrored and cropped to fill the bubble, on black, inside a
// white border, over its shadow when a compositing manager draws one; a drag moves the panel, a
// right click opens the menu.
class BubbleView : public QWidget {
 public:
  BubbleView(CameraBubble& bubble, FloatingPanel* panel)
      : QWidget(panel), bubble_(bubble), panel_(panel) {
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is drawn: nothing to clear first
  }

  // Only the newest picture is kept; it is fitted to the bubble when painted, so a camera
  // faster than the screen costs no more than the pictures shown.
  void show(const QImage& picture) {
    if (picture.isNull()) return;
    pending_ = picture;
    update(bubbleRect());
  }

 protected:
  // Per picture: one scaling pass and one pass laying it into the outline and the border,
  // then plain copies into the window.
  void paintEvent(QPaintEvent* event) override {
    const double dpr = devicePixelRatioF();
    const BubbleLayers& layers = this->layers(dpr);
    if (!pending_.isNull()) {
      layers.compose(pending_, picture_);
      pending_ = QImage();
    }
    QPainter p(this);
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));  // device pixels
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (!bubbleRect().contains(event->rect())) p.drawImage(QPoint(0, 0), layers.ground);
    p.drawImage(layers.bubble.topLeft(), picture_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // The shadow around the bubble is not part of it.
    if (event->button() != Qt::LeftButton || !inBubble(event->position())) return event->ignore();
    grab_ = event->globalPosition().toPoint() - panel_->pos();
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
      panel_->move(event->globalPosition().toPoint() - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (!inBubble(event->pos())) return event->ignore();
    QMenu* menu = bubble_.makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }

 private:
  QRect bubbleRect() const {
    const int m = bubble_.shadowMargin();
    return rect().adjusted(m, m, -m, -m);
  }
  bool inBubble(QPointF at) const { return QRectF(bubbleRect()).contains(at); }

  const BubbleLayers& layers(double dpr) {
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const QRect bubble(QPointF(QPointF(bubbleRect().topLeft()) * dpr).toPoint(),
                       (QSizeF(bubbleRect().size()) * dpr).toSize());
    if (!layers_ || layers_->view != pixels || layers_->bubble != bubble ||
        layers_->round != bubble_.round()) {
      const double radius =
          bubble_.round() ? bubble.width() / 2.0 : CameraBubble::kRectangleRadius * dpr;
      const bool translucent = panel_->testAttribute(Qt::WA_TranslucentBackground);
      layers_.emplace(pixels, bubble, radius, bubble_.round(), bubble_.shadowMargin() > 0,
                      translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
      layers_->compose(QImage(), picture_);  // black until the next picture
    }
    return *layers_;
  }

  CameraBubble& bubble_;
  FloatingPanel* panel_;
  QImage pending_;  // the newest picture as the camera sent it, not yet fitted
  QImage picture_;  // the bubble's pixels: the last picture in its outline and border
  std::optional<BubbleLayers> layers_;
  QPoint grab_;
  bool dragging_ = false;
};

}  // namespace

CameraBubble::CameraBubble(const QString& cameraID, const QPointF& origin,
                           std::unique_ptr<CameraFeed> feed)
    : panel_(std::make_unique<FloatingPanel>(PanelLevel::AboveOverlay)),
      feed_(feed ? std::move(feed) : makeCameraFeed()),
      size_(sizeFor(defaults().value(QString::fromLatin1(key::cameraSize)))),
      // Translucent only with a compositing manager, which then shows the drawn shadow.
      margin_(panel_->testAttribute(Qt::WA_TranslucentBackground) ? kShadowMargin : 0) {
  auto* view = new BubbleView(*this, panel_.get());
  panel_->setContent(view);
  connect(feed_.get(), &CameraFeed::frame, view, &BubbleView::show);
  // The bottom-left corner at `origin`; from then on the top-left corner stays where it is.
  panel_->setGeometry(toQt(QRectF(origin, QSizeF(size_, size_)))
                          .toAlignedRect()
                          .adjusted(-margin_, -margin_, margin_, margin_));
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

QRect CameraBubble::frame() const {
  return panel_->geometry().adjusted(margin_, margin_, -margin_, -margin_);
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
// With one, the window is larger than the bubble by its shadow, and only the bubble itself takes
// the mouse: a click on the shadow or beside the circle reaches what lies below, such as the
// control bar's buttons.
void CameraBubble::applySize() {
  const QSizeF size = bubbleSize();
  const QRect bubble(frame().topLeft(),
                     QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
  const qreal radius = round_ ? size.width() / 2 : kRectangleRadius;
  panel_->setGeometry(bubble.adjusted(-margin_, -margin_, margin_, margin_));
  panel_->setCornerRadius(radius);
  if (margin_ > 0) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(margin_, margin_), QSizeF(bubble.size())), radius,
                           radius);
    panel_->setInputRegion(QRegion(outline.toFillPolygon().toPolygon()));
  }
  feed_->setPictureSize((size * panel_->devicePixelRatioF()).toSize());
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

}  // namespace orvixel
