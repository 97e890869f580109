/*
 * Paints one cover window: the background colour first, then the picture, centred and scaled.
 */
#include "Orvixel/capture/DesktopCoverWindow.h"

#include <QPainter>

namespace orvixel {

DesktopCoverWindow::DesktopCoverWindow(QWidget* parent)
    : FloatingPanel(PanelLevel::DesktopCover, parent) {
  setClickThrough(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DesktopCoverWindow::setCoverContent(const QImage& picture, const QColor& background,
                                         bool fill) {
  picture_ = picture;
  background_ = background;
  fill_ = fill;
  update();
}

void DesktopCoverWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (picture_.isNull()) return;
  QSizeF size = picture_.size();
  // A 1600x1200 picture in a 1920x1080 window becomes 1920x1440 when filling, with 180 cut off
  // above and below, or 1440x1080 when fitting, with 240 of background on either side.
  size.scale(QSizeF(this->size()), fill_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  QRectF target(QPointF(0, 0), size);
  target.moveCenter(QRectF(rect()).center());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture_);
}

}  // namespace orvixel
