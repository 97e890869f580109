#pragma once

#include "platform/ui/Taskbar.h"

class QWindow;

namespace orvixel {

// Applies the activation policy to every top-level window of ours: under Accessory each carries
// _NET_WM_STATE_SKIP_TASKBAR, under Regular ordinary windows show in the taskbar. Windows that are
// shown later get the current policy as they appear. Panels, menus and tool tips always stay out
// of the taskbar whatever the policy. Make the instance at start, before the first window shows.
// Main thread only.
class TaskbarPresence : public Taskbar {
  Q_OBJECT

 public:
  static TaskbarPresence& instance();

  ActivationPolicy policy() const override { return policy_; }
  void setPolicy(ActivationPolicy policy) override;
  void activate(QWidget* window) override;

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
