/*
 * Lays out the annotation options as rows of switches, each bound to its own stored key, so the
 * pane holds no members for them. The only hook used is applyWindowPrefs, which runs when one of
 * the two window options changes in the stored settings.
 */
#include "Orvixel/settings/AnnotateTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "platform/defaults/Defaults.h"

#include <QCheckBox>

namespace orvixel::settings {

AnnotateTab::AnnotateTab(const SettingsHooks& hooks, QWidget* parent) : Page(parent) {
  addRow(tr("Capture Area:"),
         makeStack({boundToggle(tr("Annotate on the selection"), key::inlineAnnotate, true),
                    makeHint(QStringLiteral("After you select an area, draw on it right there. "
                                            "Return when done, Esc to cancel."))},
                   4));
  addRule();
  addRow(tr("Arrow tool:"),
         makeStack({boundToggle(tr("Inverse arrow direction"), key::annInverseArrow, false),
                    makeHint(QStringLiteral("Press Alt when drawing to invert the behavior."))},
                   4));
  addRow(tr("Pencil tool:"), boundToggle(tr("Smooth drawing"), key::annSmooth, true));
  addRow(tr("Background tool:"),
         boundToggle(tr("Remember if tool was opened"), key::annRememberBackground, false));
  addRow(tr("Shadow:"), boundToggle(tr("Draw shadow on objects"), key::annShadow, true));
  addRow(
      tr("Canvas:"),
      makeStack(
          {boundToggle(tr("Automatically expand"), key::annExpand, false),
           makeHint(QStringLiteral("Ensures all annotations fit by dynamically resizing canvas."))},
          4));
  addRule();
  addRow(tr("Accessibility:"), boundToggle(tr("Show color names"), key::annColorNames, false));
  // Kept in a variable because it is also the context of the connection below, which ends when
  // this widget is destroyed.
  QWidget* window = makeStack({boundToggle(tr("Always on top"), key::annOnTop, false),
                               boundToggle(tr("Show in taskbar"), key::annDockIcon, true)},
                              8);
  addRow(tr("Window:"), window);
  // Open editor windows follow the two window options at once; the starting values move nothing.
  const std::function<void()> apply = hooks.applyWindowPrefs;
  // Listens to the store and not to the two switches, so a change made elsewhere is applied too.
  // `apply` is captured as a copy because `hooks` is only a reference.
  connect(&defaults(), &Defaults::changed, window, [apply](const QString& changed) {
    // The signal reports other keys as well; these are skipped, and so is an empty hook.
    if ((changed == QLatin1String(key::annOnTop) || changed == QLatin1String(key::annDockIcon)) &&
        apply)
      apply();
  });
}

}  // namespace orvixel::settings
