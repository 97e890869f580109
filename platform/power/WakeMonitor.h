#pragma once

#include <QObject>

namespace orvixel {

// Reports each wake of the machine from suspend: logind's PrepareForSleep(false) on the system
// bus. Without a system bus or logind it reports nothing. Main thread.
class WakeMonitor : public QObject {
  Q_OBJECT

 public:
  explicit WakeMonitor(QObject* parent = nullptr);

 signals:
  void woke();

 private slots:
  void prepareForSleep(bool sleeping);
};

}  // namespace orvixel
