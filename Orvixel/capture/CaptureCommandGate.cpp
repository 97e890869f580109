/*
 * Runs a capture command as a detached main-thread task between showing and hiding the desktop
 * cover. withScreenPermission takes the start time, checks access and hands over to
 * runCoveredCapture, which awaits the operation and keeps its exception until it is known that the
 * gate still exists. The failure is then reported, the cover hidden and commandFinished emitted,
 * in that order.
 */
#include "Orvixel/capture/CaptureCommandGate.h"

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"
#include "platform/permissions/Permissions.h"

#include <QPointer>

namespace orvixel {

CaptureCommandGate::CaptureCommandGate(CaptureDevices& devices, CapturePrompts& prompts,
                                       QObject* parent)
    : QObject(parent), devices_(devices), prompts_(prompts) {}

bool CaptureCommandGate::overlayBusy() const {
  return devices_.overlayBusy();
}

void CaptureCommandGate::withScreenPermission(shell::CaptureOperation operation) {
  // Taken before the permission check, so the time spent on that check counts as part of the
  // command.
  const StartInstant start = std::chrono::steady_clock::now();
  if (!permissions().preflight(Permission::ScreenRecording)) {
    prompts_.showPermissionWindow();
    return;
  }
  // The command runs on its own; the caller does not wait.
  runCoveredCapture(std::move(operation), start);
}

QCoro::Task<> CaptureCommandGate::runCoveredCapture(shell::CaptureOperation operation,
                                                    StartInstant start) {
  QPointer<CaptureCommandGate> self(this);
  devices_.showCover(false);
  if (defaults().boolValue(key::hideDesktopIcons)) {
    // The refresh runs beside the operation without being awaited. The devices are a parameter,
    // not a capture, because the closure is gone once this statement ends.
    [](CaptureDevices& devices) -> QCoro::Task<> {
      co_await devices.refreshShareableContent();
    }(devices_);
  }
  std::exception_ptr failure;
  try {
    co_await operation(start);
  } catch (...) {
    failure = std::current_exception();
  }
  // If the gate was destroyed during the operation, its references may no longer be used, so the
  // task ends here without report or signal.
  if (!self) co_return;
  if (failure) reportFailure(failure);
  devices_.hideCover();
  emit commandFinished();
}

void CaptureCommandGate::reportFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CaptureError& error) {
    if (error.kind() == CaptureError::Kind::permissionMissing) {
      prompts_.showPermissionWindow();
      return;
    }
    prompts_.alert(QStringLiteral("Capture failed"), error.description());
  } catch (const std::exception& error) {
    prompts_.alert(QStringLiteral("Capture failed"), describeError(error));
  } catch (...) {
    prompts_.alert(QStringLiteral("Capture failed"), describeError(std::current_exception()));
  }
}

}  // namespace orvixel
