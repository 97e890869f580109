#pragma once

#include "platform/ui/Taskbar.h"

namespace orvixel::test {

// Keeps the policy in memory and counts the changes.
class FakeTaskbar : public Taskbar {
 public:
  ActivationPolicy policy() const override { return policy_; }
  void setPolicy(ActivationPolicy next) override {
    if (next == policy_) return;
    policy_ = next;
    ++changes;
    emit policyChanged(next);
  }
  int changes = 0;

 private:
  ActivationPolicy policy_ = ActivationPolicy::Accessory;
};

}  // namespace orvixel::test
