/*
 * Finds an icon by name in the resources, renders it as a coverage mask and floods that mask with
 * one colour. The widget stores just a name, a size and an optional colour, and renders anew on
 * each paint, so a changed palette, enabled state or pixel ratio shows up without a cache to
 * invalidate. Callers without a widget get the same result from iconPixmap.
 */
#include "Orvixel/core/Icon.h"

#include "platform/imageio/ExactCodec.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The icons live in a resource file of this static library; registering it here keeps the linker
// from dropping it.
static void registerIconResources() {
  // The macro declares a function at the spot where it is used, so it must stay outside any
  // namespace or the link fails.
  Q_INIT_RESOURCE(Icons);
}

namespace orvixel {
namespace {

QString iconPath(const QString& name) {
  // Runs once, before the first lookup; without it the resource paths below might not exist.
  static const bool registered = (registerIconResources(), true);
  Q_UNUSED(registered);
  // Refusing slashes keeps the lookup directly inside the icon folder.
  if (name.isEmpty() || name.contains('/')) return {};
  // The vector file wins when both forms exist.
  for (const char* suffix : {".svg", ".png"}) {
    const QString path = QStringLiteral(":/Icons/") + name + QLatin1String(suffix);
    if (QFile::exists(path)) return path;
  }
  return {};
}

// The icon's shape as coverage (alpha) in a `side`-pixel square, fitted and centred.
QImage renderShape(const QString& path, int side) {
  QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  QPainter painter(&shape);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QSizeF natural;
  QSvgRenderer svg;
  QImage bitmap;
  if (path.endsWith(QLatin1String(".svg"))) {
    if (!svg.load(path)) return {};
    natural = svg.defaultSize();
  } else {
    QImageReader reader(path);
    pinImageFormat(reader);
    bitmap = reader.read();
    if (bitmap.isNull()) return {};
    natural = bitmap.size();
  }
  // An empty size has no aspect ratio to fit.
  if (natural.isEmpty()) return {};
  // A 40 × 20 icon in a 32-pixel square becomes 32 × 16, placed 8 pixels from the top.
  const QSizeF fitted = natural.scaled(QSizeF(side, side), Qt::KeepAspectRatio);
  const QRectF target(QPointF((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted);
  if (bitmap.isNull())
    svg.render(&painter, target);
  else
    painter.drawImage(target, bitmap);
  return shape;
}

}  // namespace

bool hasIcon(const QString& name) {
  return !iconPath(name).isEmpty();
}

QPixmap iconPixmap(const QString& name, qreal size, const QColor& color, qreal devicePixelRatio) {
  const QString path = iconPath(name);
  // Rounded up so that the edge is not cut: 15 points at ratio 1.5 are 22.5 pixels, hence 23.
  const int side = int(std::ceil(size * devicePixelRatio));
  if (path.isEmpty() || side <= 0) return {};
  QImage shape = renderShape(path, side);
  if (shape.isNull()) return {};
  // A template keeps only the shape: every covered pixel takes the given colour.
  QPainter painter(&shape);
  // The colour is multiplied by the alpha already there, so antialiased edges stay soft.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(shape.rect(), color);
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(shape);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

Icon::Icon(const QString& name, qreal size, QWidget* parent)
    : QWidget(parent), name_(name), size_(size) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Icon::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  update();
}

void Icon::setIconSize(qreal size) {
  if (size_ == size) return;
  size_ = size;
  // The size policy is fixed, so the layout has to ask for the new size hint.
  updateGeometry();
  update();
}

void Icon::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize Icon::sizeHint() const {
  const int side = int(std::ceil(size_));
  return QSize(side, side);
}

QColor Icon::foreground() const {
  if (color_.isValid()) return color_;
  const QPalette::ColorRole role =
      parentWidget() ? parentWidget()->foregroundRole() : foregroundRole();
  // The active group is used even in an inactive window, so losing focus does not change the
  // colour.
  return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, role);
}

void Icon::paintEvent(QPaintEvent*) {
  const QPixmap pixmap = iconPixmap(name_, size_, foreground(), devicePixelRatioF());
  if (pixmap.isNull()) return;
  QPainter painter(this);
  const QPointF origin((width() - size_) / 2, (height() - size_) / 2);
  painter.drawPixmap(origin, pixmap);
}

}  // namespace orvixel
