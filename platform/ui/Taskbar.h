#pragma once

#include <QObject>

class QWidget;

namespace orvixel {

// Whether the program shows itself like a regular application (its windows in the taskbar) or
// only as an accessory living in the tray (windows kept out of the taskbar).
enum class ActivationPolicy { Regular, Accessory };

// The program's presence in the taskbar, as its windows switch it. TaskbarPresence is the
// desktop's; tests use a double.
class Taskbar : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual ActivationPolicy policy() const = 0;
  // Notifies only when the policy changes.
  virtual void setPolicy(ActivationPolicy policy) = 0;
  // Brings a window of ours forward and asks the window manager to give it focus.
  virtual void activate(QWidget* window) = 0;

 signals:
  void policyChanged(orvixel::ActivationPolicy policy);
};

}  // namespace orvixel
