#pragma once

#include "Orvixel/editor/Rgba.h"

#include <QAbstractButton>

namespace orvixel {

// A round colour swatch: a circle filled with its colour (a checkerboard for a clear one), ringed
// 2 points wide in the accent colour while marked as the current colour, else 1 point wide in the
// primary colour at a low opacity; optionally with its name below.
class SwatchButton : public QAbstractButton {
  Q_OBJECT

 public:
  SwatchButton(const Rgba& color, int diameter, QWidget* parent = nullptr);

  const Rgba& color() const { return color_; }
  void setColor(const Rgba& color);
  bool isMarked() const { return marked_; }
  void setMarked(bool marked);
  // Draws the clear checkerboard instead of the colour.
  void setCheckerboard(bool checkerboard);
  void setRingOpacity(double opacity);
  // Shown below the circle; empty for none.
  void setCaption(const QString& caption);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Rgba color_;
  int diameter_;
  bool marked_ = false;
  bool checkerboard_ = false;
  double ringOpacity_ = 0.2;
  QString caption_;
};

}  // namespace orvixel
