#pragma once

#include <memory>

namespace orvixel {

// Whether the system asks programs to save energy (the power-saver profile), so that optional
// background work can be skipped.
class PowerState {
 public:
  virtual ~PowerState() = default;
  // Blocking for at most a short D-Bus round trip; any thread.
  virtual bool powerSaving() const = 0;
};

// power-profiles-daemon on the system bus (its current and its older service name): true while
// the active profile is "power-saver". Without the daemon or a system bus: false.
class PowerProfilesState : public PowerState {
 public:
  bool powerSaving() const override;
};

// A fixed answer (tests).
class FixedPowerState : public PowerState {
 public:
  explicit FixedPowerState(bool saving) : saving_(saving) {}
  bool powerSaving() const override { return saving_; }

 private:
  bool saving_;
};

PowerState& powerState();
std::unique_ptr<PowerState> setPowerState(std::unique_ptr<PowerState> state);

}  // namespace orvixel
