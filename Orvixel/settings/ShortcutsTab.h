#pragma once

#include "Orvixel/settings/SettingsHooks.h"

#include <QDialog>
#include <QSet>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;

namespace orvixel::settings {

// Every global shortcut with its recorder, the fixed keys of commands inside the program for
// reference, and the commands still to come. Under a shortcut whose combination another client
// of the display already holds it warns that it won't work. Combinations are read and written only
// through the shortcut facility.
class ShortcutsTab : public QWidget {
  Q_OBJECT

 public:
  explicit ShortcutsTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // The editor's tool keys shown for reference: title and key.
  static const std::vector<std::pair<QString, QString>>& annotateToolKeys();

  // Trial-grabs each name's combination and shows a warning under the names that are taken.
  void refreshUnavailable();
  const QSet<QString>& unavailable() const { return unavailable_; }
  // Gives every shortcut its built-in combination back (none for those without one).
  void restoreDefaults();
  // Opens the sheet that takes over this desktop's own screenshot keys.
  void askSystem();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  GlobalShortcuts& facility() const;
  QWidget* recorderRow(const QString& name, const QString& title);

  SettingsHooks hooks_;
  QSet<QString> unavailable_;
  QHash<QString, QLabel*> warnings_;
};

// Gives fullscreen, area and window capture the keys this desktop uses for its own screenshots:
// Print, Shift+Print and Alt+Print. The desktop's own settings are left as they are.
class SystemShortcutsSheet : public QDialog {
  Q_OBJECT

 public:
  SystemShortcutsSheet(GlobalShortcuts& facility, QList<ShortcutName> names,
                       std::function<void()> done, QWidget* parent = nullptr);

  // Sets the three combinations, runs `done` and closes.
  void use();

 private:
  GlobalShortcuts& facility_;
  QList<ShortcutName> names_;
  std::function<void()> done_;
};

}  // namespace orvixel::settings
