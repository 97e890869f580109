#pragma once

#include <QObject>

class QWindow;

namespace orvixel {

// Whether the program shows itself like a regular application (its windows in the taskbar) or
// only as an accessory living in the tray (windows kept out of the taskbar).
enum class ActivationPolicy { Regular, Accessory };

// Applies the activation policy to every top-level window of ours: under Accessory each carries
// _NET_WM_STATE_SKIP_TASKBAR, under Regular ordinary windows show in the taskbar. Windows that are
// shown later get the current policy as they appear. Panels, menus and tool tips always stay out
// of the taskbar whatever the policy. Make the instance at start, before the first window shows
// (activate() makes it too). Main thread only.
class TaskbarPresence : public QObject {
  Q_OBJECT

 public:
  static TaskbarPresence& instance();

  ActivationPolicy policy() const { return policy_; }
  void setPolicy(ActivationPolicy policy);

  // Brings a window of ours forward and asks the window manager to give it focus.
  static void activate(QWidget* window);

 signals:
  void policyChanged(orvixel::ActivationPolicy policy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TaskbarPresence(QObject* parent = nullptr);
  // Whether the window stays out of the taskbar under the current policy.
  bool skipsTaskbar(const QWindow* window) const;
  void apply(QWindow* window) const;
  void applyNow(QWindow* window) const;

  ActivationPolicy policy_ = ActivationPolicy::Accessory;
};

}  // namespace orvixel
