/*
 * Fills the tray menu from the current recording state, the assigned shortcuts and the
 * preferences. Nothing is cached between builds, so a changed shortcut or state appears the next
 * time the menu is built. Each item carries a closure that calls a controller or one of the
 * supplied actions when it is chosen. Some closures hold this object and others only the capture
 * controller, so both must stay alive while the items can be triggered.
 */
#include "Orvixel/app/MenuContent.h"

#include "Orvixel/app/CaptureCommand.h"
#include "Orvixel/app/Shortcuts.h"
#include "Orvixel/core/Prefs.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/GlobalShortcuts.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

// Choosing an area does not count as active, so the menu still offers "Record Screen" then and
// leaves out the recording group.
bool isActive(State state) {
  return state == State::countdown || state == State::recording || state == State::paused ||
         state == State::saving;
}

// Adds an item whose key text is `keys`; the text is shown only, the global grab (or the
// application) does the work, so the item's own shortcut never fires outside the menu.
QAction* addItem(QMenu& menu, const QString& title, const std::optional<QKeySequence>& keys,
                 std::function<void()> run) {
  QAction* action = menu.addAction(title);
  if (keys) {
    action->setShortcut(*keys);
    action->setShortcutContext(Qt::WidgetShortcut);
  }
  QObject::connect(action, &QAction::triggered, &menu, [run = std::move(run)] {
    // Calling an empty std::function throws, so an action that was not supplied makes an item that
    // does nothing.
    if (run) run();
  });
  return action;
}

}  // namespace

// A name without an assigned combination gives nullopt, and its item is then added without key
// text.
std::optional<QKeySequence> MenuContent::keysOf(const ShortcutName& name) const {
  const auto combination = shortcuts_.combination(name);
  if (!combination) return std::nullopt;
  return combination->toKeySequence();
}

MenuContent::MenuContent(shell::CaptureController& capture, shell::RecordingController& recording,
                         GlobalShortcuts& shortcuts, Actions actions)
    : capture_(capture),
      recording_(recording),
      shortcuts_(shortcuts),
      actions_(std::move(actions)) {}

void MenuContent::build(QMenu& menu) const {
  menu.clear();
  // The state is read once here, so the recording group at the top and "Record Screen" further
  // down exclude each other within one build.
  const State state = recording_.state();
  if (isActive(state)) {
    addRecordingGroup(menu);
    menu.addSeparator();
  }
  addCaptureCommands(menu);
  menu.addSeparator();
  addRecentUploads(menu);
  if (!isActive(state)) {
    addItem(menu, QStringLiteral("Record Screen"), keysOf(shortcut::recordArea()),
            [this] { recording_.recordScreen(); });
    menu.addSeparator();
  }
  addItem(menu, QStringLiteral("History…"), std::nullopt, actions_.openHistory);
  addItem(menu, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
          actions_.openSettings);
  // Without `checkForUpdates` the item is left out; with it but no `updaterExists` the item shows;
  // with both, the answer of `updaterExists` decides.
  const bool updates =
      actions_.checkForUpdates && (!actions_.updaterExists || actions_.updaterExists());
  if (updates)
    addItem(menu, QStringLiteral("Check for Updates…"), std::nullopt, actions_.checkForUpdates);
  menu.addSeparator();
  addItem(menu, QStringLiteral("Quit Orvixel"), QKeySequence(Qt::CTRL | Qt::Key_Q), actions_.quit);
}

void MenuContent::addRecordingGroup(QMenu& menu) const {
  const State state = recording_.state();
  // During the countdown and while saving, the whole group is visible but disabled. While
  // recording or paused, all four items are enabled.
  const bool running = state == State::recording || state == State::paused;
  const bool saving = state == State::saving;
  // Shows the same keys as "Record Screen", which is never in the menu together with this group.
  addItem(menu, saving ? QStringLiteral("Saving recording…") : QStringLiteral("Stop Recording"),
          keysOf(shortcut::recordArea()), [this] { recording_.stopRecording(true); })
      ->setEnabled(!saving && state != State::countdown);
  addItem(menu, state == State::paused ? QStringLiteral("Resume") : QStringLiteral("Pause"),
          keysOf(shortcut::pauseRecording()), [this] { recording_.togglePause(); })
      ->setEnabled(running);
  addItem(menu, QStringLiteral("Restart"), std::nullopt, [this] {
    recording_.restartRecording();
  })->setEnabled(running);
  // Differs from "Stop Recording" only in the argument to `stopRecording`: false here, true there.
  addItem(menu, QStringLiteral("Discard"), std::nullopt, [this] {
    recording_.stopRecording(false);
  })->setEnabled(running);
}

void MenuContent::addCaptureCommands(QMenu& menu) const {
  // A local reference lets the closures below capture the controller itself instead of this
  // object.
  shell::CaptureController& capture = capture_;
  auto gated = [&capture](CaptureCommand command) -> std::function<void()> {
    return [&capture, command] { startCaptureCommand(capture, command); };
  };
  // The table order is the menu order. The previous-area entry calls the controller directly,
  // since `CaptureCommand` has no value for it.
  const struct {
    const char* title;
    const ShortcutName& name;
    std::function<void()> run;
  } commands[] = {
      {"Capture Area", shortcut::captureArea(), gated(CaptureCommand::area)},
      {"Capture Window", shortcut::captureWindow(), gated(CaptureCommand::window)},
      {"Capture Fullscreen", shortcut::captureFullscreen(), gated(CaptureCommand::fullscreen)},
      {"Capture Previous Area", shortcut::capturePrevious(),
       [&capture] { capture.capturePreviousArea(); }},
      {"Capture Text (OCR)", shortcut::ocr(), gated(CaptureCommand::text)},
      {"Self-Timer", shortcut::selfTimer(), gated(CaptureCommand::selfTimer)},
      {"Scrolling Capture", shortcut::scrollingCapture(), gated(CaptureCommand::scrolling)},
  };
  for (const auto& command : commands)
    addItem(menu, QString::fromUtf8(command.title), keysOf(command.name), command.run);
}

void MenuContent::addRecentUploads(QMenu& menu) const {
  // With the preference off, the uploads are not even read.
  if (!defaults().boolValue(QString::fromLatin1(key::cloudRecent))) return;
  std::vector<shell::RecentUpload> recent;
  try {
    recent = capture_.recentUploads(5);
  } catch (...) {
    return;  // a failed read only hides the submenu
  }
  if (recent.empty()) return;
  QMenu* submenu = menu.addMenu(QStringLiteral("Recent Uploads"));
  for (const auto& upload : recent) {
    // The link is copied into the closure because `recent` is gone by the time the user clicks.
    addItem(*submenu, upload.title, std::nullopt,
            [this, link = upload.shareUrl] { copyShareLink(link); });
  }
  // Added only together with the submenu, so the early returns above leave no stray separator.
  menu.addSeparator();
}

void MenuContent::copyShareLink(const QString& shareUrl) const {
  // The controller converts the stored address first, so the clipboard gets its result and not the
  // raw `shareUrl`.
  const QString link = capture_.linkToCopy(shareUrl);
  auto data = std::make_unique<QMimeData>();
  data->setText(link);
  clipboard().write(std::move(data));
  if (actions_.showToast) actions_.showToast(QStringLiteral("Link copied"));
}

}  // namespace orvixel
