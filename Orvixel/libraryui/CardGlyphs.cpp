/*
 * Paints small named icons into a given box, and computes where a picture fits inside one.
 * drawGlyph first looks for an icon in the resources and draws it from a pixmap cache; failing
 * that, it sets up a round-capped pen with no brush and passes the box to one of the static line
 * drawings. Those drawings place their points mostly as fractions of the box, with y growing
 * downwards, so they scale with it. They rely on the pen, brush and antialiasing that drawGlyph
 * has set.
 */
#include "Orvixel/libraryui/CardGlyphs.h"

#include "Orvixel/core/Icon.h"

#include <QHash>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvixel {
namespace {

void drawClose(QPainter& p, const QRectF& b) {
  const QRectF r =
      b.adjusted(b.width() * 0.15, b.height() * 0.15, -b.width() * 0.15, -b.height() * 0.15);
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
}

// The lid line and the upper ends of the can share the height 0.22, so the can's path is left open
// at the top and the lid closes it.
void drawDelete(QPainter& p, const QRectF& b) {
  const double w = b.width(), h = b.height();
  p.drawLine(QPointF(b.left() + w * 0.1, b.top() + h * 0.22),
             QPointF(b.right() - w * 0.1, b.top() + h * 0.22));
  p.drawLine(QPointF(b.left() + w * 0.38, b.top() + h * 0.08),
             QPointF(b.right() - w * 0.38, b.top() + h * 0.08));
  QPainterPath can;
  can.moveTo(b.left() + w * 0.2, b.top() + h * 0.22);
  can.lineTo(b.left() + w * 0.27, b.bottom() - h * 0.05);
  can.lineTo(b.right() - w * 0.27, b.bottom() - h * 0.05);
  can.lineTo(b.right() - w * 0.2, b.top() + h * 0.22);
  p.drawPath(can);
}

void drawAnnotate(QPainter& p, const QRectF& b) {
  const double w = b.width(), h = b.height();
  QPainterPath pencil;
  pencil.moveTo(b.left() + w * 0.12, b.bottom() - h * 0.12);
  pencil.lineTo(b.left() + w * 0.18, b.bottom() - h * 0.34);
  pencil.lineTo(b.right() - w * 0.28, b.top() + h * 0.1);
  pencil.lineTo(b.right() - w * 0.1, b.top() + h * 0.28);
  pencil.lineTo(b.left() + w * 0.34, b.bottom() - h * 0.18);
  pencil.closeSubpath();
  p.drawPath(pencil);
}

// The one solid shape: the brush takes the pen's colour, and save and restore keep that fill from
// reaching later drawing.
void drawPlay(QPainter& p, const QRectF& b) {
  const double w = b.width(), h = b.height();
  QPainterPath tri;
  tri.moveTo(b.left() + w * 0.25, b.top() + h * 0.12);
  tri.lineTo(b.right() - w * 0.12, b.center().y());
  tri.lineTo(b.left() + w * 0.25, b.bottom() - h * 0.12);
  tri.closeSubpath();
  p.save();
  p.setBrush(p.pen().color());
  p.drawPath(tri);
  p.restore();
}

// The shaft and both strokes of the arrowhead start from the same point at the top centre; the
// last line is the base under the arrow.
void drawUpload(QPainter& p, const QRectF& b) {
  const double w = b.width(), h = b.height();
  const double cx = b.center().x();
  p.drawLine(QPointF(cx, b.top() + h * 0.1), QPointF(cx, b.bottom() - h * 0.3));
  p.drawLine(QPointF(cx, b.top() + h * 0.1), QPointF(cx - w * 0.25, b.top() + h * 0.35));
  p.drawLine(QPointF(cx, b.top() + h * 0.1), QPointF(cx + w * 0.25, b.top() + h * 0.35));
  p.drawLine(QPointF(b.left() + w * 0.12, b.bottom() - h * 0.1),
             QPointF(b.right() - w * 0.12, b.bottom() - h * 0.1));
}

// Two pills laid along a line through the centre, then turned by 45 degrees. The left one ends at
// 0.02 of the width and the right one starts at -0.02, so they overlap slightly in the middle. The
// corner radius is half the pill's height, which makes the ends fully round.
void drawLink(QPainter& p, const QRectF& b) {
  const double w = b.width(), h = b.height();
  p.save();
  p.translate(b.center());
  p.rotate(-45);
  const QRectF left(-w * 0.48, -h * 0.17, w * 0.5, h * 0.34);
  const QRectF right(-w * 0.02, -h * 0.17, w * 0.5, h * 0.34);
  p.drawRoundedRect(left, h * 0.17, h * 0.17);
  p.drawRoundedRect(right, h * 0.17, h * 0.17);
  p.restore();
}

void drawUploadFailed(QPainter& p, const QRectF& b) {
  p.drawEllipse(b.adjusted(1, 1, -1, -1));
  const double cx = b.center().x();
  p.drawLine(QPointF(cx, b.top() + b.height() * 0.25), QPointF(cx, b.center().y() + 1));
  // A point shows as a round dot as wide as the pen only because drawGlyph sets a round cap.
  p.drawPoint(QPointF(cx, b.bottom() - b.height() * 0.25));
}

void drawImage(QPainter& p, const QRectF& b) {
  const QRectF r = b.adjusted(1, b.height() * 0.12, -1, -b.height() * 0.12);
  p.drawRoundedRect(r, 2, 2);
  QPainterPath hills;
  hills.moveTo(r.left() + r.width() * 0.1, r.bottom() - r.height() * 0.15);
  hills.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
  hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.65);
  hills.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.55);
  hills.lineTo(r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.15);
  p.drawPath(hills);
  const double d = r.height() * 0.2;
  p.drawEllipse(QRectF(r.right() - r.width() * 0.3, r.top() + r.height() * 0.15, d, d));
}

// The bump starts at 0.12 of the height and is 0.13 high, so it ends at 0.25, exactly where the
// body begins. Change these three together.
void drawCamera(QPainter& p, const QRectF& b) {
  const QRectF body = b.adjusted(1, b.height() * 0.25, -1, -b.height() * 0.1);
  p.drawRoundedRect(body, 3, 3);
  const QRectF bump(body.left() + body.width() * 0.3, b.top() + b.height() * 0.12,
                    body.width() * 0.4, b.height() * 0.13);
  p.drawRect(bump);
  const double d = body.height() * 0.55;
  p.drawEllipse(QRectF(body.center().x() - d / 2, body.center().y() - d / 2, d, d));
}

}  // namespace

void drawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
  // The program's own icon when the resources hold it; the line drawing otherwise.
  const QString resource = name == "delete" ? QStringLiteral("trash") : name;
  if (hasIcon(resource)) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal side = std::min(box.width(), box.height());
    // Icons are drawn from SVG; grids draw the same few many times, so keep what was drawn.
    static QHash<QString, QPixmap> drawn;
    // Everything that alters the pixels is part of the key: leaving out the ratio, for instance,
    // would reuse a blurred pixmap on a sharper screen.
    const QString key =
        QStringLiteral("%1/%2/%3/%4").arg(resource).arg(side).arg(color.rgba()).arg(dpr);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
      // The whole cache is dropped once it has grown past 256 entries. Clearing invalidates the
      // iterator, so it is taken anew from the insert.
      if (drawn.size() > 256) drawn.clear();
      it = drawn.insert(key, iconPixmap(resource, side, color, dpr));
    }
    const QPixmap& pixmap = *it;
    // Centring uses logical size: a 40-pixel pixmap at ratio 2 covers 20 points, and its pixel
    // size would shift it.
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.drawPixmap(
        QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), pixmap);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A tenth of the box width, but at least 1.2 so small icons stay visible: a 28-point box gets
  // 2.8, a 10-point box 1.2.
  QPen pen(color, std::max(1.2, box.width() / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (name == "close")
    drawClose(painter, box);
  else if (name == "delete")
    drawDelete(painter, box);
  else if (name == "annotate")
    drawAnnotate(painter, box);
  else if (name == "play")
    drawPlay(painter, box);
  else if (name == "upload")
    drawUpload(painter, box);
  else if (name == "link")
    drawLink(painter, box);
  else if (name == "upload-failed")
    drawUploadFailed(painter, box);
  else if (name == "image")
    drawImage(painter, box);
  else if (name == "camera")
    drawCamera(painter, box);
  painter.restore();
}

// Small pictures are enlarged as well as large ones reduced. A 200x100 picture in a 120x120 box
// becomes 120x60 and starts 30 below the box's top.
QRectF fittedRect(const QSizeF& size, const QRectF& box) {
  const QSizeF fitted = size.scaled(box.size(), Qt::KeepAspectRatio);
  return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
          fitted.width(), fitted.height()};
}

}  // namespace orvixel
