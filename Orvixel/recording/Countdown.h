#pragma once

#include <QCoroTask>
#include <QObject>
#include <QRectF>

namespace orvixel {

class KeyPanel;

// The number a countdown shows.
class CountdownModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  int n() const { return n_; }
  void setN(int n);

 signals:
  void nChanged(int n);

 private:
  int n_ = 3;
};

// A large number counting down in a dark rounded square at the centre of a screen rectangle.
class Countdown {
 public:
  // Counts from max(from, 1) down to 1, a second each, over `over` (global points). True when the
  // count ran out or the user clicked the square or pressed any key but Escape (which starts at
  // once); false on Escape. Returns 80 ms after the panel went away. Main thread.
  static QCoro::Task<bool> run(QRectF over, int from);

  // The panel and model of the countdown that is running, else null (tests).
  static KeyPanel* panel();
  static CountdownModel* model();

  static constexpr double kSide = 140;
};

}  // namespace orvixel
