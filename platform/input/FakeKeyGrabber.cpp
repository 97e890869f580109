/*
 * Answers grabs from in-memory sets, so tests can stage conflicts and play key events.
 */
#include "platform/input/FakeKeyGrabber.h"

namespace orvixel {

KeyGrabber::Result FakeKeyGrabber::grab(const KeyCombination& combination) {
  attempts_.append(combination);
  if (!available_) return Result::Unavailable;
  if (elsewhere_.contains(combination)) return Result::Taken;
  grabbed_.insert(combination);
  return Result::Grabbed;
}

bool FakeKeyGrabber::press(const KeyCombination& combination) {
  // Without a successful grab no signal goes out.
  if (!grabbed_.contains(combination)) return false;
  emit pressed(combination);
  emit released(combination);
  return true;
}

}  // namespace orvixel
