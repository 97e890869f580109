#pragma once

#include "platform/input/KeyGrabber.h"

#include <QList>
#include <QSet>

namespace orvixel {

// The test double of the window system's key grabs: combinations that "another client" owns are
// set with `takeElsewhere`, and `press` plays a press and release of a grabbed combination.
class FakeKeyGrabber : public KeyGrabber {
  Q_OBJECT

 public:
  using KeyGrabber::KeyGrabber;

  bool isAvailable() const override { return available_; }
  Result grab(const KeyCombination& combination) override;
  void ungrab(const KeyCombination& combination) override { grabbed_.remove(combination); }

  void setAvailable(bool available) { available_ = available; }
  void takeElsewhere(const KeyCombination& combination) { elsewhere_.insert(combination); }
  bool isGrabbed(const KeyCombination& combination) const { return grabbed_.contains(combination); }
  QSet<KeyCombination> grabbed() const { return grabbed_; }
  // Every grab attempt in order, including failed ones.
  const QList<KeyCombination>& attempts() const { return attempts_; }
  // Emits `released` when the combination is grabbed; returns whether it was.
  bool press(const KeyCombination& combination);

 private:
  bool available_ = true;
  QSet<KeyCombination> grabbed_;
  QSet<KeyCombination> elsewhere_;
  QList<KeyCombination> attempts_;
};

}  // namespace orvixel
