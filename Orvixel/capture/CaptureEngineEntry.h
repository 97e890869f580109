#pragma once

// The shell's entry points into the capture engine and the desktop cover. Header only, so the
// engine's library needs nothing of the shell's.

#include "Orvixel/app/Subsystems.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/DesktopCover.h"

namespace orvixel {

class CaptureEngineEntry : public shell::CaptureEngine {
 public:
  void start() override { engine_.start(); }
  orvixel::CaptureEngine& engine() { return engine_; }

 private:
  orvixel::CaptureEngine engine_;
};

class DesktopCoverEntry : public shell::DesktopCover {
 public:
  void showDesktopCover(bool force) override { orvixel::showDesktopCover(force); }
  void hideDesktopCover() override { orvixel::hideDesktopCover(); }
};

}  // namespace orvixel
