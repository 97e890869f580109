#pragma once

#include "platform/session/AppInstance.h"

namespace orvixel::test {

// An instance that answers `startsAs` and records what a later start would forward; the
// request signals are emitted by the test.
class FakeAppInstance : public AppInstance {
 public:
  Role start(bool replace) override {
    replaced = replace;
    role_ = startsAs;
    return role_;
  }
  Role role() const override { return role_; }
  bool forward(const QStringList& urls) override {
    forwarded << urls;
    return accepts;
  }

  Role startsAs = Role::Primary;
  bool accepts = true;
  bool replaced = false;
  QList<QStringList> forwarded;

 private:
  Role role_ = Role::Alone;
};

}  // namespace orvixel::test
