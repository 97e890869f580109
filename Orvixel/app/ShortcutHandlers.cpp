/*
 * Binds the global shortcut names to capture, recording and desktop-cover commands.
 * registerShortcutHandlers gives nine names a key-down handler that prepares the selection, and
 * every name a key-up handler that runs its command. The helpers in the unnamed namespace supply
 * the handlers that need a gated command or a choice by state. Handlers hold references to the
 * controllers, so those must outlive the last key press the facility can deliver.
 */
#include "Orvixel/app/ShortcutHandlers.h"

#include "Orvixel/app/CaptureCommand.h"
#include "Orvixel/app/Shortcuts.h"
#include "platform/input/GlobalShortcuts.h"

#include <memory>

namespace orvixel {
namespace {

using shell::CaptureController;
using State = shell::RecordingController::State;

// A handler that starts one gated screenshot command.
std::function<void()> capturing(CaptureController& capture, CaptureCommand command,
                                CaptureAction action = CaptureAction::standard) {
  // The command and action are copied because these parameters are gone by the time a key is
  // pressed; the controller is kept by reference.
  return [&capture, command, action] { startCaptureCommand(capture, command, action); };
}

// One key both starts and ends a recording: a press while idle calls recordScreen, and a later
// press, once the state is recording, calls stopRecording.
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
  // Flipped before it is read: the first press makes it true and shows the cover, the second makes
  // it false and hides it.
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

  // The commands that open the area overlay take its pictures while their keys are still down.
  for (const ShortcutName& name :
       {captureArea(), areaCopy(), areaSave(), areaUpload(), areaAnnotate(), ocr(), ocrLineBreaks(),
        ocrOneLine(), selfTimer()})
    facility.onKeyDown(name, [&capture] { capture.prepareSelection(); });
  on(captureArea(), capturing(capture, CaptureCommand::area));
  on(captureWindow(), capturing(capture, CaptureCommand::window));
  on(captureFullscreen(), capturing(capture, CaptureCommand::fullscreen));
  on(capturePrevious(), [&capture] { capture.capturePreviousArea(); });
  on(ocr(), capturing(capture, CaptureCommand::text));
  on(selfTimer(), capturing(capture, CaptureCommand::selfTimer));
  on(scrollingCapture(), capturing(capture, CaptureCommand::scrolling));
  on(recordArea(), [&recording] { toggleRecording(recording); });
  on(pauseRecording(), [&recording] { recording.togglePause(); });
  // The flag sits behind a shared pointer because by-value captures are const inside the lambda
  // and a std::function can be copied; every copy of the handler then flips the same flag. The
  // qualifier selects the helper with two parameters, not the shortcut name spelled the same.
  on(toggleDesktopIcons(), [&cover, hidden = std::make_shared<bool>(false)] {
    orvixel::toggleDesktopIcons(cover, *hidden);
  });
  // An empty function is accepted and makes the press do nothing; calling it unchecked would
  // throw.
  on(openHistory(), [open = targets.openHistoryWindow] {
    if (open) open();
  });
  on(restoreLast(), [&capture] { capture.restoreLast(); });
  on(areaCopy(), capturing(capture, CaptureCommand::area, CaptureAction::copy));
  on(areaSave(), capturing(capture, CaptureCommand::area, CaptureAction::save));
  on(areaUpload(), capturing(capture, CaptureCommand::area, CaptureAction::upload));
  on(areaAnnotate(), capturing(capture, CaptureCommand::area, CaptureAction::annotate));
  on(restartRecording(), [&recording] { recording.restartRecording(); });
  on(ocrLineBreaks(), capturing(capture, CaptureCommand::text));
  on(ocrOneLine(), capturing(capture, CaptureCommand::textOneLine));
  on(toggleOverlays(), [&capture] { capture.quick().toggleVisibility(); });
  on(saveOverlays(), [&capture] { capture.saveAllCards(); });
  on(closeOverlays(), [&capture] { capture.quick().dismissAll(); });
  on(annotateFile(), [&capture] { capture.annotateFile(); });
  on(annotateClipboard(), [&capture] { capture.annotateClipboard(); });
  on(annotateLast(), [&capture] { capture.annotateLast(); });
}

}  // namespace orvixel
