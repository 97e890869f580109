#include "Orvixel/app/ShortcutHandlers.h"

#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/app/Usage.h"
#include "platform/input/GlobalShortcuts.h"

#include <memory>

namespace orvixel {
namespace {

using shell::CaptureController;
using State = shell::RecordingController::State;

// Counts the event first (also when the command then lacks access), then hands the command to
// the permission gate.
void gated(CaptureController& capture, UsageEvent event, shell::CaptureOperation operation) {
  Usage::record(event);
  capture.withScreenPermission(std::move(operation));
}

std::function<void()> areaCapture(CaptureController& capture, CaptureAction action) {
  return [&capture, action] {
    gated(capture, UsageEvent::captureArea,
          [&capture, action](StartInstant start) { return capture.captureArea(action, start); });
  };
}

std::function<void()> textCapture(CaptureController& capture, bool oneLine) {
  return [&capture, oneLine] {
    gated(capture, UsageEvent::captureText,
          [&capture, oneLine](StartInstant start) { return capture.captureText(oneLine, start); });
  };
}

void toggleRecording(shell::RecordingController& recording) {
  const State state = recording.state();
  // recordScreen acts only when idle, so a press while choosing does nothing; stop acts only
  // while recording or paused.
  if (state == State::idle || state == State::choosing)
    recording.recordScreen();
  else
    recording.stopRecording(true);
}

// `hidden` is true while this shortcut holds the desktop cover; false at every launch.
void toggleDesktopIcons(shell::DesktopCover& cover, bool& hidden) {
  hidden = !hidden;
  if (hidden)
    cover.showDesktopCover(true);
  else
    cover.hideDesktopCover();
}

}  // namespace

void registerShortcutHandlers(GlobalShortcuts& facility, ShortcutTargets targets) {
  using namespace shortcut;
  CaptureController& capture = targets.capture;
  shell::RecordingController& recording = targets.recording;
  shell::DesktopCover& cover = targets.cover;
  auto on = [&facility](const ShortcutName& name, std::function<void()> handler) {
    facility.onKeyUp(name, std::move(handler));
  };

  on(captureArea(), areaCapture(capture, CaptureAction::standard));
  on(captureWindow(), [&capture] {
    gated(capture, UsageEvent::captureWindow,
          [&capture](StartInstant start) { return capture.captureWindow(start); });
  });
  on(captureFullscreen(), [&capture] {
    gated(capture, UsageEvent::captureFullscreen,
          [&capture](StartInstant start) { return capture.captureFullscreen(start); });
  });
  on(capturePrevious(), [&capture] { capture.capturePreviousArea(); });
  on(ocr(), textCapture(capture, false));
  on(selfTimer(), [&capture] {
    gated(capture, UsageEvent::selfTimer,
          [&capture](StartInstant start) { return capture.selfTimer(start); });
  });
  on(scrollingCapture(), [&capture] {
    gated(capture, UsageEvent::captureScrolling,
          [&capture](StartInstant start) { return capture.captureScrolling(start); });
  });
  on(recordArea(), [&recording] { toggleRecording(recording); });
  on(pauseRecording(), [&recording] { recording.togglePause(); });
  on(toggleDesktopIcons(), [&cover, hidden = std::make_shared<bool>(false)] {
    orvixel::toggleDesktopIcons(cover, *hidden);
  });
  on(openHistory(), [open = targets.openHistoryWindow] {
    if (open) open();
  });
  on(restoreLast(), [&capture] { capture.restoreLast(); });
  on(areaCopy(), areaCapture(capture, CaptureAction::copy));
  on(areaSave(), areaCapture(capture, CaptureAction::save));
  on(areaUpload(), areaCapture(capture, CaptureAction::upload));
  on(areaAnnotate(), areaCapture(capture, CaptureAction::annotate));
  on(restartRecording(), [&recording] { recording.restartRecording(); });
  on(ocrLineBreaks(), textCapture(capture, false));
  on(ocrOneLine(), textCapture(capture, true));
  on(toggleOverlays(), [&capture] { capture.quick().toggleVisibility(); });
  on(saveOverlays(), [&capture] { capture.saveAllCards(); });
  on(closeOverlays(), [&capture] { capture.quick().dismissAll(); });
  on(annotateFile(), [&capture] { capture.annotateFile(); });
  on(annotateClipboard(), [&capture] { capture.annotateClipboard(); });
  on(annotateLast(), [&capture] { capture.annotateLast(); });
}

}  // namespace orvixel
