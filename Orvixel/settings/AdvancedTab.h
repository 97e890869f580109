#pragma once

#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

class QPushButton;

namespace orvixel::settings {

class ElidedLabel;
class FileNameEditor;
class Popover;

// How files and text leave a capture: the file-name template, the name prompt and the "@2x"
// suffix, what a copy puts on the clipboard, how long the history keeps captures (a change purges
// at once), text recognition and the URL commands of other programs, with the options still to
// come.
class AdvancedTab : public Page {
  Q_OBJECT

 public:
  explicit AdvancedTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // "Automatic", then one choice per recognition language tag, labelled with its language's name.
  static Choices languageChoices(const QStringList& tags);
  // The name of a language tag ("en-US": "English (United States)"); the tag itself when the
  // locale knows no language for it.
  static QString languageName(const QString& tag);
  // The second URL hint: the commands other programs may send.
  static QString commandHint(const QStringList& commands);

  // Open while the file-name editor is shown.
  bool editingName() const { return editingName_; }
  Popover* fileNamePopover() const { return popover_; }
  FileNameEditor* fileNameEditor() const { return editor_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* fileNameRow();
  QWidget* recognitionRow(const SettingsHooks& hooks);
  QWidget* apiRow(const QStringList& commands);
  void showPreview();

  QPushButton* edit_ = nullptr;
  ElidedLabel* preview_ = nullptr;
  FileNameEditor* editor_ = nullptr;
  Popover* popover_ = nullptr;
  bool editingName_ = false;
};

}  // namespace orvixel::settings
