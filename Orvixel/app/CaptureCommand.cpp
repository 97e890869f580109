/*
 * Turns a command into a usage event and a deferred call on the capture controller, then gives the
 * call to the controller's permission gate. The event is recorded straight away, while the capture
 * itself waits for the gate to run it. Both mappings switch over the same enum, so a new command
 * needs a case in each.
 */
#include "Orvixel/app/CaptureCommand.h"

#include "Orvixel/core/Usage.h"

namespace orvixel {
namespace {

UsageEvent usageEventOf(CaptureCommand command) {
  switch (command) {
    case CaptureCommand::area:
      return UsageEvent::captureArea;
    case CaptureCommand::window:
      return UsageEvent::captureWindow;
    case CaptureCommand::fullscreen:
      return UsageEvent::captureFullscreen;
    // Both text variants count as one event, so the usage figures cannot tell them apart.
    case CaptureCommand::text:
    case CaptureCommand::textOneLine:
      return UsageEvent::captureText;
    case CaptureCommand::selfTimer:
      return UsageEvent::selfTimer;
    case CaptureCommand::scrolling:
      return UsageEvent::captureScrolling;
  }
  return UsageEvent::captureArea;
}

shell::CaptureOperation operationOf(shell::CaptureController& capture, CaptureCommand command,
                                    CaptureAction action) {
  switch (command) {
    case CaptureCommand::area:
      // Only the area capture uses `action`, which is copied into the closure. The controller is
      // held by reference, so it must live until the operation has run.
      return [&capture, action](StartInstant s) { return capture.captureArea(action, s); };
    case CaptureCommand::window:
      return [&capture](StartInstant s) { return capture.captureWindow(s); };
    case CaptureCommand::fullscreen:
      return [&capture](StartInstant s) { return capture.captureFullscreen(s); };
    case CaptureCommand::text:
      return [&capture](StartInstant s) { return capture.captureText(false, s); };
    case CaptureCommand::textOneLine:
      return [&capture](StartInstant s) { return capture.captureText(true, s); };
    case CaptureCommand::selfTimer:
      return [&capture](StartInstant s) { return capture.selfTimer(s); };
    case CaptureCommand::scrolling:
      return [&capture](StartInstant s) { return capture.captureScrolling(s); };
  }
  return nullptr;
}

}  // namespace

void startCaptureCommand(shell::CaptureController& capture, CaptureCommand command,
                         CaptureAction action) {
  Usage::record(usageEventOf(command));
  capture.withScreenPermission(operationOf(capture, command, action));
}

}  // namespace orvixel
