#pragma once

#include <QWidget>

#include <span>

class QLabel;
class QToolButton;

namespace orvixel {

// The steps offered for a text size and for a line width, ascending, in points.
std::span<const double> sizeSteps(bool font);
// The neighbouring step of a size that may lie between steps or outside the list; the first or
// last step when there is none further.
double smallerStep(double size, bool font);
double largerStep(double size, bool font);

// "−  value  +": steps a text size or a line width through its list. Emits sizeChanged when a
// button changes the size; setSize only shows a size.
class SizeStepper final : public QWidget {
  Q_OBJECT

 public:
  explicit SizeStepper(bool font, QWidget* parent = nullptr);

  double size() const { return size_; }
  void setSize(double size);

 signals:
  void sizeChanged(double size);

 private:
  void step(double to);
  void refresh();

  bool font_;
  double size_ = 0;
  QToolButton* smaller_;
  QLabel* value_;
  QToolButton* larger_;
};

}  // namespace orvixel
