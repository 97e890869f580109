/*
 * Keeps the process-wide flags in one lazily made object. Each setter stores the value before it
 * emits, so a slot that sets the same value again returns early instead of looping.
 */
#include "Orvixel/app/AppState.h"

namespace orvixel {

AppState& AppState::shared() {
  static AppState* instance = new AppState();
  return *instance;
}

void AppState::setSignedIn(bool value) {
  if (signedIn_ == value) return;
  signedIn_ = value;
  emit signedInChanged(value);
}

void AppState::setHasScreenPermission(bool value) {
  if (hasScreenPermission_ == value) return;
  hasScreenPermission_ = value;
  emit hasScreenPermissionChanged(value);
}

void AppState::setIsCapturing(bool value) {
  if (isCapturing_ == value) return;
  isCapturing_ = value;
  emit isCapturingChanged(value);
}

}  // namespace orvixel
