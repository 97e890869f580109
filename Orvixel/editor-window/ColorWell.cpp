#include "Orvixel/editor-window/ColorWell.h"

#include "Orvixel/editor-window/ControlColors.h"

#include <QColorDialog>
#include <QPainter>
#include <QSignalBlocker>

namespace orvixel {

ColorWell::ColorWell(const QString& title, int width, QWidget* parent)
    : QAbstractButton(parent), title_(title), width_(width) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  if (!title.isEmpty()) setAccessibleName(title);
  connect(this, &QAbstractButton::clicked, this, &ColorWell::openChooser);
}

void ColorWell::setColor(const Rgba& color) {
  if (color_ == color) return;
  color_ = color;
  if (chooser_) {
    const QSignalBlocker quiet(chooser_);
    chooser_->setCurrentColor(color.toColor());
  }
  update();
}

QSize ColorWell::sizeHint() const {
  if (title_.isEmpty()) return QSize(width_, 22);
  return QSize(width_ + 6 + fontMetrics().horizontalAdvance(title_), 22);
}

void ColorWell::openChooser() {
  if (!chooser_) {
    // A window of its own that stays open while colours are tried, reporting each one; the
    // popover holding the well may close meanwhile, the chooser lives on with the well.
    chooser_ = new QColorDialog(this);
    chooser_->setWindowFlag(Qt::Window);
    chooser_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    connect(chooser_, &QColorDialog::currentColorChanged, this, &ColorWell::chooserReported);
  }
  {
    const QSignalBlocker quiet(chooser_);
    chooser_->setCurrentColor(color_.toColor());
  }
  chooser_->show();
  chooser_->raise();
  chooser_->activateWindow();
}

void ColorWell::chooserReported(const QColor& reported) {
  // Qt's colours convert to sRGB; an invalid one is what cannot be converted.
  const QColor srgb = reported.toRgb();
  if (!srgb.isValid()) return;
  const Rgba picked{srgb.redF(), srgb.greenF(), srgb.blueF(), 1.0};
  color_ = picked;
  update();
  emit colorPicked(picked);
}

void ColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF well(0.5, 0.5, width_ - 1, height() - 1);
  painter.setPen(QPen(primaryColor(*this, isDown() ? 0.5 : 0.25), 1));
  painter.setBrush(color_.toColor());
  painter.drawRoundedRect(well, 4, 4);
  if (title_.isEmpty()) return;
  painter.setPen(primaryColor(*this));
  painter.drawText(QRectF(width_ + 6, 0, width() - width_ - 6, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, title_);
}

}  // namespace orvixel
