#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QCoroTask>
#include <QObject>

#include <exception>

namespace orvixel {

class CaptureDevices;
class CapturePrompts;

// What every screenshot command passes through: the Screen Recording check, the desktop cover
// around the command, the report of its failure, and the busy rule (a command needing the
// selection overlay returns at once while the overlay is in use). Commands keep their state in
// their own tasks, so several may be in flight. Main thread.
class CaptureCommandGate : public QObject {
  Q_OBJECT

 public:
  CaptureCommandGate(CaptureDevices& devices, CapturePrompts& prompts, QObject* parent = nullptr);

  // Takes the start instant, checks Screen Recording access and runs the operation in a
  // main-thread task (or opens the permission window instead). Returns at once.
  void withScreenPermission(shell::CaptureOperation operation);
  // Shows the desktop cover around the operation and reports its failure: the permission window
  // for missing screen access, else the alert "Capture failed".
  QCoro::Task<> runCoveredCapture(shell::CaptureOperation operation, StartInstant start);
  // True while the selection overlay is in use.
  bool overlayBusy() const;

 signals:
  // A command run by the gate has ended (after its failure, if any, was reported).
  void commandFinished();

 private:
  void reportFailure(std::exception_ptr failure);

  CaptureDevices& devices_;
  CapturePrompts& prompts_;
};

}  // namespace orvixel
