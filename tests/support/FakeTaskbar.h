#pragma once

#include "platform/ui/Taskbar.h"

#include <QPointer>
#include <QWidget>

namespace orvixel::test {

// Keeps the policy in memory and counts the changes; activating shows and raises the window
// (no focus request) and remembers it.
class FakeTaskbar : public Taskbar {
 public:
  ActivationPolicy policy() const override { return policy_; }
  void setPolicy(ActivationPolicy next) override {
    if (next == policy_) return;
    policy_ = next;
    ++changes;
    emit policyChanged(next);
  }
  void activate(QWidget* window) override {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    lastActivated = window;
  }
  int changes = 0;
  QPointer<QWidget> lastActivated;

 private:
  ActivationPolicy policy_ = ActivationPolicy::Accessory;
};

}  // namespace orvixel::test
