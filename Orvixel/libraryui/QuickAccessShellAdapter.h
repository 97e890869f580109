#pragma once

#include "Orvixel/core/Subsystems.h"
#include "Orvixel/libraryui/QuickAccessController.h"

namespace orvixel {

// What the shell's shortcuts ask of the cards (toggle, close all), answered by the real
// controller.
class QuickAccessShellAdapter : public shell::QuickAccessController {
 public:
  explicit QuickAccessShellAdapter(orvixel::QuickAccessController& quick) : quick_(quick) {}
  void toggleVisibility() override { quick_.toggleVisibility(); }
  void dismissAll() override { quick_.dismissAll(); }
  void settleOnChosenScreen() override { quick_.settleOnChosenScreen(); }

 private:
  orvixel::QuickAccessController& quick_;
};

}  // namespace orvixel
