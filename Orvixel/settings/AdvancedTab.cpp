/*
 * Fills a settings page with rows in the order of the constructor's calls. Most controls are bound
 * to a stored key by the helpers from Bindings, so the pane itself keeps little state: the
 * file-name editor with its popover and preview, and whether that popover is open. The hooks are
 * read during construction and not stored here; they supply the library purge, the recognition
 * languages and the URL command names. The preview is refreshed both through its key and each time
 * the pane is shown.
 */
#include "Orvixel/settings/AdvancedTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/ElidedLabel.h"
#include "Orvixel/settings/FileNameEditor.h"
#include "Orvixel/settings/Popover.h"
#include "Orvixel/settings/RetentionPicker.h"
#include "Orvixel/settings/Soon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace orvixel::settings {

AdvancedTab::AdvancedTab(const SettingsHooks& hooks, QWidget* parent) : Page(parent) {
  addRow(tr("File name:"), fileNameRow());
  addRule();
  // The second string of each choice is the value that is stored, the first only its label, so a
  // label can be reworded without touching saved settings.
  addRow(tr("Copy to clipboard:"),
         makeStack({boundPicker(key::clipboardMode,
                                {{tr("File & Image (default)"), QStringLiteral("fileAndImage")},
                                 {tr("Image only"), QStringLiteral("image")},
                                 {tr("File only"), QStringLiteral("file")}},
                                QStringLiteral("fileAndImage")),
                    makeHint(QStringLiteral("Adjust this option if you've encountered any issues "
                                            "with pasting from clipboard or clipboard managers."))},
                   4));
  addRow(tr("Pinned screenshots:"),
         makeRow({boundToggle(tr("Rounded corners"), key::soonAdvPinCorners, true),
                  boundToggle(tr("Shadow"), key::soonAdvPinShadow, true),
                  boundToggle(tr("Border"), key::soonAdvPinBorder, true), new Soon()},
                 16));
  addRule();
  auto* retention =
      new RetentionPicker(RetentionPicker::retentionDaysBinding(), hooks.pruneLibrary);
  retention->setObjectName(QString::fromLatin1(key::retentionDays));
  // The row already carries the label "Keep history:", so the picker's own title would say it
  // twice.
  retention->setTitleVisible(false);
  addRow(tr("Keep history:"),
         makeStack({retention, makeHint(QStringLiteral("You can restore old files with \"Capture "
                                                       "History\" from the menu bar."))},
                   4));
  addRow(tr("All-In-One:"), soonToggle(tr("Remember last selection"), key::soonAdvAllInOne, true));
  addRule();
  addRow(tr("Text recognition:"), recognitionRow(hooks));
  addRow(tr("API:"), apiRow(hooks.urlCommandNames));
  addRule();
  auto* resetDialogs = new QPushButton(tr("Reset All Warning Dialogs"));
  resetDialogs->setObjectName(QStringLiteral("resetWarningDialogs"));
  resetDialogs->setEnabled(false);
  addRow(tr("Dialogs:"), makeRow({resetDialogs, new Soon()}));
}

QWidget* AdvancedTab::fileNameRow() {
  edit_ = new QPushButton(tr("Edit"));
  edit_->setObjectName(QStringLiteral("editFileName"));
  preview_ = new ElidedLabel(360);
  preview_->setObjectName(QStringLiteral("fileNameRowPreview"));
  editor_ = new FileNameEditor();
  popover_ = new Popover(editor_, this);
  popover_->setObjectName(QStringLiteral("fileNamePopover"));
  // editingName_ goes up before the popover appears and comes down on its `closed` signal, so it
  // is right however the popover is closed. The focus is asked for last, once the field is on
  // screen, so that typing can start at once.
  connect(edit_, &QPushButton::clicked, this, [this] {
    editingName_ = true;
    popover_->showBelow(edit_);
    editor_->field()->setFocus();
  });
  connect(popover_, &Popover::closed, this, [this] { editingName_ = false; });
  // An edit in the popover changes the template key, and the preview beside the button follows it.
  followKeys(preview_, {key::fileNameTemplate}, [this] { showPreview(); });
  return makeStack(
      {makeRow({edit_, preview_}),
       boundToggle(tr("Ask for name after every capture"), key::askNameAfterCapture, false),
       boundToggle(tr("Add \"@2x\" suffix to Retina screenshots"), key::suffix2x, true)},
      8);
}

QWidget* AdvancedTab::recognitionRow(const SettingsHooks& hooks) {
  const QStringList tags =
      hooks.recognitionLanguages ? hooks.recognitionLanguages() : QStringList();
  // With no hook, or a hook that knows no languages, the list falls back to "en-US", so at least
  // one language stands beside "Automatic".
  QComboBox* language =
      boundPicker(key::ocrLanguage, languageChoices(tags.isEmpty() ? QStringList{"en-US"} : tags),
                  QStringLiteral("auto"));
  // The divider between "Automatic" and the languages.
  language->insertSeparator(1);
  // The separator took index 1 and moved the first language to index 2, so the selection is set
  // again, by stored value and not by position.
  showChoice(language, storedValue(key::ocrLanguage, QStringLiteral("auto")));
  QCheckBox* correction = boundToggle(tr("Language correction"), key::ocrLanguageCorrection, true);
  correction->setToolTip(
      tr("Fixes spelling in normal text. Orvixel turns it off by itself when "
         "the text looks like code."));
  return makeStack({makeRow({new QLabel(tr("Primary language:")), language}), correction,
                    boundToggle(tr("Detect links"), key::ocrDetectLinks, true),
                    boundToggle(tr("Keep OCR captures in history"), key::keepOCRCaptures, false)},
                   8);
}

QWidget* AdvancedTab::apiRow(const QStringList& commands) {
  QLabel* list = makeHint(commandHint(commands));
  list->setObjectName(QStringLiteral("urlCommandsHint"));
  // The command list is of use only while other programs may send commands, so it follows the
  // switch; a key never stored counts as off.
  followKeys(list, {key::urlSchemeAPI},
             [list] { list->setVisible(storedValue(key::urlSchemeAPI, false).toBool()); });
  return makeStack(
      {boundToggle(tr("Allow applications to control Orvixel"), key::urlSchemeAPI, false),
       makeHint(QStringLiteral("Disable this option to prevent external apps from "
                               "controlling Orvixel via URL scheme API.")),
       list},
      4);
}

// The tags keep their order and serve as the stored values: "en-US" and "de-DE" give three
// choices, stored as "auto", "en-US" and "de-DE". An empty list leaves "Automatic" alone.
Choices AdvancedTab::languageChoices(const QStringList& tags) {
  Choices choices{{tr("Automatic"), QStringLiteral("auto")}};
  for (const QString& tag : tags) choices.emplace_back(languageName(tag), tag);
  return choices;
}

QString AdvancedTab::languageName(const QString& tag) {
  const QLocale locale(tag);
  // QLocale falls back to the C locale for a tag it does not know; showing the raw tag still gives
  // the choice a label.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return tag;
  QString name = QLocale::languageToString(locale.language());
  // Only what the tag itself names is added: QLocale fills in a likely territory and script.
  const QStringList parts = tag.split(QLatin1Char('-'));
  QStringList details;
  // The first part is the language, already in `name`. The length tells the others apart: four
  // letters are a script, as in "zh-Hant", two or three characters a territory, as in "en-US" or
  // "es-419". Parts of other lengths add nothing, and a plain "en" gets no parentheses.
  for (const QString& part : parts.mid(1)) {
    if (part.size() == 4)
      details << QLocale::scriptToString(locale.script());
    else if (part.size() == 2 || part.size() == 3)
      details << QLocale::territoryToString(locale.territory());
  }
  if (!details.isEmpty()) name += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + ')';
  return name;
}

QString AdvancedTab::commandHint(const QStringList& commands) {
  // Commands "x" and "y" end the hint with "Commands: x, y."
  return QStringLiteral("For example orvixel://capture-area. Commands: ") +
         commands.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The text comes from a static function, so it does not depend on the editor having been opened.
// The label receives it in full and does the shortening.
void AdvancedTab::showPreview() {
  preview_->setFullText(FileNameEditor::preview());
}

// The preview is the template expanded at the moment the pane is shown; it does not tick.
void AdvancedTab::showEvent(QShowEvent* event) {
  // Refreshed before the base class handles the event, so an old expansion is not left standing
  // when the pane comes back.
  showPreview();
  Page::showEvent(event);
}

}  // namespace orvixel::settings
