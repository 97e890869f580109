#pragma once

#include "Orvixel/editor/Rgba.h"

#include <QAbstractButton>

class QColorDialog;

namespace orvixel {

// The custom colour control: shows a colour and, when clicked, opens the colour chooser beside
// it, without opacity. Every colour the chooser reports is picked at once, so dragging through
// the chooser picks many; a picked colour is always opaque.
class ColorWell : public QAbstractButton {
  Q_OBJECT

 public:
  // An empty title shows only the colour.
  ColorWell(const QString& title, int width, QWidget* parent = nullptr);

  const Rgba& color() const { return color_; }
  // Shows the colour (alpha included) without picking it.
  void setColor(const Rgba& color);
  // The chooser, while one has been opened.
  QColorDialog* chooser() const { return chooser_; }

  QSize sizeHint() const override;

 signals:
  void colorPicked(const Rgba& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void openChooser();
  void chooserReported(const QColor& color);

  QString title_;
  int width_;
  Rgba color_{1, 1, 1, 1};
  QColorDialog* chooser_ = nullptr;
};

}  // namespace orvixel
