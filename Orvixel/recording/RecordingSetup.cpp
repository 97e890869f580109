/*
 * Carries one recording setup from showing its panel to the user's answer. Both entry points pack
 * their arguments into a Run and hand it to runTask, a coroutine that finds the display, builds
 * the model and the panel over it, and then waits. The model's finish callback resumes it, and the
 * model's final state becomes the Choice. Model, panel and keyboard grab live in the coroutine
 * frame, so they last until the answer has been handled.
 */
#include "Orvixel/recording/RecordingSetup.h"

#include "Orvixel/overlay/OverlayKeyboardGrab.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/SetupPanel.h"
#include "Orvixel/recording/SetupView.h"
#include "platform/core/Tasks.h"

#include <QPointer>

namespace orvixel {
namespace {

QPointer<SetupPanel>& current() {
  static QPointer<SetupPanel> panel;
  return panel;
}

}  // namespace

// run fills display; with runOnDisplay it stays empty until runTask looks up displayID.
struct RecordingSetup::Run {
  OverlayHost* host = nullptr;
  std::optional<OverlayDisplay> display;
  DisplayID displayID = 0;
  QRectF globalRect;
  RecordingSetupModel::Hooks hooks;
};

SetupPanel* RecordingSetup::panel() {
  return current();
}

QCoro::Task<std::optional<RecordingSetup::Choice>> RecordingSetup::run(
    OverlayHost& host, OverlayDisplay display, QRectF globalRect,
    RecordingSetupModel::Hooks hooks) {
  auto run = std::make_shared<Run>();
  run->host = &host;
  run->display = std::move(display);
  run->globalRect = globalRect;
  run->hooks = std::move(hooks);
  return runTask(std::move(run));
}

QCoro::Task<std::optional<RecordingSetup::Choice>> RecordingSetup::runOnDisplay(
    OverlayHost& host, DisplayID display, QRectF globalRect, RecordingSetupModel::Hooks hooks) {
  auto run = std::make_shared<Run>();
  run->host = &host;
  run->displayID = display;
  run->globalRect = globalRect;
  run->hooks = std::move(hooks);
  return runTask(std::move(run));
}

// The Run is taken by value so that the coroutine frame shares its ownership; a reference would
// dangle once the caller returned.
QCoro::Task<std::optional<RecordingSetup::Choice>> RecordingSetup::runTask(
    std::shared_ptr<Run> run) {
  OverlayHost& host = *run->host;
  if (!run->display) {
    for (const OverlayDisplay& d : host.displays())
      if (d.id == run->displayID) run->display = d;
    if (!run->display) co_return std::nullopt;  // the display went away meanwhile
  }
  const OverlayDisplay display = *run->display;
  // The model is declared before the panel that refers to it, so it is destroyed after the panel.
  RecordingSetupModel model(
      display, RecordingSetupModel::initialArea(display.frame, run->globalRect), run->hooks);
  const bool translucent = !host.needsBackdrop();
  auto panel = std::make_unique<SetupPanel>(model, translucent,
                                            translucent ? QImage() : host.backdrop(display));
  panel->setGeometry(display.qtGeometry);

  OneShot<std::optional<bool>> done;
  // Installed before syncCameraBubble below, which does nothing while there is neither a finish
  // callback nor a bubble.
  model.finish = [done](std::optional<bool> gif) { done.resume(gif); };
  // Showing comes before the grab, since windowHandle is null until the native window exists.
  panel->show();
  panel->raise();
  panel->activateWindow();
  // Our panels never become active under every window manager: the grab makes sure the keys
  // reach the setup while it is open.
  const OverlayKeyboardGrab grab(host, panel->windowHandle());
  panel->view()->setFocus(Qt::OtherFocusReason);
  current() = panel.get();
  model.syncCameraBubble();

  const std::optional<bool> answer = co_await done;
  panel->hide();
  current() = nullptr;
  if (!answer) {
    // On a cancel nobody receives the bubble, so it is closed here; otherwise it passes to the
    // caller still open.
    if (const std::shared_ptr<CameraBubble> camera = model.takeCamera()) camera->close();
    co_return std::nullopt;
  }
  Choice choice;
  // Back from display to global coordinates: (100, 50) on a frame that starts at (1440, 0) becomes
  // (1540, 50).
  choice.globalRect = model.rect().translated(display.frame.topLeft());
  choice.gif = *answer;
  choice.camera = model.takeCamera();
  co_return std::move(choice);
}

}  // namespace orvixel
