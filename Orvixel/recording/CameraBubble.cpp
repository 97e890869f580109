#include "Orvixel/recording/CameraBubble.h"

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

constexpr int kShadowBlur = 9;  // pixels the shadow's edge fades over
constexpr int kShadowDrop = 3;  // the shadow lies a little below the bubble
constexpr double kShadowAlpha = 0.45;

// One pass of a box blur of `radius` over the rows (or the columns) of an alpha image.
void boxBlur(QImage& alpha, int radius, bool rows) {
  const int lines = rows ? alpha.height() : alpha.width();
  const int length = rows ? alpha.width() : alpha.height();
  const qsizetype bpl = alpha.bytesPerLine();
  uchar* bits = alpha.bits();
  std::vector<uchar> line(static_cast<size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> uchar& { return rows ? bits[l * bpl + i] : bits[i * bpl + l]; };
    for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += i >= 0 && i < length ? line[size_t(i)] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = uchar(sum / window);
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < length) sum += line[size_t(in)];
    }
  }
}

// The soft shadow under `outline` in an alpha image of `pixels`: three box blurs come close
// to a Gaussian.
QImage softShadow(QSize pixels, const QPainterPath& outline) {
  QImage alpha(pixels, QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline.translated(0, kShadowDrop), QColor(0, 0, 0, int(kShadowAlpha * 255)));
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(alpha, kShadowBlur / 3, true);
    boxBlur(alpha, kShadowBlur / 3, false);
  }
  return alpha;
}

// A picture of half the width and height, each pixel the mean of four: a cheap, sharp first
// step for pictures far larger than the bubble.
QImage halved(const QImage& picture) {
  const QImage source = picture.format() == QImage::Format_RGB32 ||
                                picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  QImage half(source.width() / 2, source.height() / 2, source.format());
  for (int y = 0; y < half.height(); ++y) {
    const auto* a = reinterpret_cast<const quint32*>(source.constScanLine(2 * y));
    const auto* b = reinterpret_cast<const quint32*>(source.constScanLine(2 * y + 1));
    auto* out = reinterpret_cast<quint32*>(half.scanLine(y));
    for (int x = 0; x < half.width(); ++x) {
      const quint32 p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
      quint32 even = 0, odd = 0;  // channels 0 and 2, 1 and 3, with room to add four
      for (const quint32 q : p) even += q & 0x00ff00ffu, odd += (q >> 8) & 0x00ff00ffu;
      out[x] = (((even + 0x00020002u) >> 2) & 0x00ff00ffu) |
               ((((odd + 0x00020002u) >> 2) & 0x00ff00ffu) << 8);
    }
  }
  return half;
}

// What every picture is drawn with, made again only when the bubble's size or shape changes:
// the ground under the bubble (clear around it, the shadow, black inside), the outline's
// coverage and the white border.
struct BubbleLayers {
  QSize pixels;  // the whole view
  QRect bubble;  // in the view, device pixels
  bool round = true;
  QImage ground, mask, ring;

  BubbleLayers(QSize viewPixels, QRect bubblePixels, double radius, bool isRound, bool shadow)
      : pixels(viewPixels), bubble(bubblePixels), round(isRound) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(bubble.size())), radius, radius);
    ground = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    ground.fill(Qt::transparent);
    QPainter g(&ground);
    if (shadow) g.drawImage(QPoint(0, 0), softShadow(pixels, outline.translated(bubble.topLeft())));
    g.setRenderHint(QPainter::Antialiasing);
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillPath(outline.translated(bubble.topLeft()), Qt::black);
    g.end();
    mask = QImage(bubble.size(), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.fillPath(outline, Qt::black);
    m.end();
    ring = QImage(bubble.size(), QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    QPainter r(&ring);
    r.setRenderHint(QPainter::Antialiasing);
    r.setPen(QPen(QColor(255, 255, 255, int(0.85 * 255)), 2));
    const double inner = std::max(0.0, radius - 1);
    r.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(bubble.size())).adjusted(1, 1, -1, -1), inner,
                      inner);
  }
};

// The preview: the latest picture mirrored and cropped to fill the bubble, on black, inside a
// white border, over its shadow when a compositing manager draws one; a drag moves the panel, a
// right click opens the menu.
class BubbleView : public QWidget {
 public:
  BubbleView(CameraBubble& bubble, FloatingPanel* panel)
      : QWidget(panel), bubble_(bubble), panel_(panel) {
    setCursor(Qt::OpenHandCursor);
  }

  // Only the newest picture is kept; it is fitted to the bubble when painted, so a camera
  // faster than the screen costs no more than the pictures shown.
  void show(const QImage& picture) {
    if (picture.isNull()) return;
    pending_ = picture;
    update(bubbleRect());
  }

 protected:
  // Per picture: one scaling pass, the outline and the border laid on it, two plain copies.
  void paintEvent(QPaintEvent*) override {
    const double dpr = devicePixelRatioF();
    const BubbleLayers& layers = this->layers(dpr);
    if (!pending_.isNull()) {
      picture_ = CameraBubble::fitted(pending_, layers.bubble.size());
      pending_ = QImage();
      QPainter p(&picture_);
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      p.drawImage(0, 0, layers.mask);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      p.drawImage(0, 0, layers.ring);
    }
    const QPointF at = QPointF(layers.bubble.topLeft()) / dpr;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(layers.pixels) / dpr), layers.ground);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage& top = picture_.size() == layers.bubble.size() ? picture_ : layers.ring;
    p.drawImage(QRectF(at, QSizeF(top.size()) / dpr), top);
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
    if (!layers_ || layers_->pixels != pixels || layers_->bubble != bubble ||
        layers_->round != bubble_.round()) {
      const double radius =
          bubble_.round() ? bubble.width() / 2.0 : CameraBubble::kRectangleRadius * dpr;
      layers_.emplace(pixels, bubble, radius, bubble_.round(), bubble_.shadowMargin() > 0);
      picture_ = QImage();  // drawn with the old outline
    }
    return *layers_;
  }

  CameraBubble& bubble_;
  FloatingPanel* panel_;
  QImage pending_;  // the newest picture as the camera sent it, not yet fitted
  QImage picture_;  // fitted to the bubble's pixels, mirrored, with outline and border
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
void CameraBubble::applySize() {
  const QSizeF size = bubbleSize();
  const QRect bubble(frame().topLeft(),
                     QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
  panel_->setGeometry(bubble.adjusted(-margin_, -margin_, margin_, margin_));
  panel_->setCornerRadius(round_ ? size.width() / 2 : kRectangleRadius);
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

QImage CameraBubble::fitted(const QImage& picture, QSize pixels) {
  if (picture.isNull() || pixels.isEmpty()) return {};
  const QSize shown = QSizeF(pixels).scaled(QSizeF(picture.size()), Qt::KeepAspectRatio).toSize();
  const QRect crop(
      QPoint((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
      shown.boundedTo(picture.size()));
  // The crop read in place (no copy of the camera's picture) where the format allows.
  QImage part = picture.depth() == 32
                    ? QImage(picture.constScanLine(crop.top()) + crop.left() * 4, crop.width(),
                             crop.height(), picture.bytesPerLine(), picture.format())
                    : picture.copy(crop);
  // Bilinear scaling is sharp down to half the size; beyond it the picture is halved first.
  while (part.width() >= 2 * pixels.width() && part.height() >= 2 * pixels.height())
    part = halved(part);
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setTransform(QTransform(-1, 0, 0, 1, pixels.width(), 0));  // mirrored, like a mirror
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), part);
  return out;
}

}  // namespace orvixel
