#pragma once

#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace orvixel::settings {

// How the program starts, its sounds, the tray icon, the export folder, the desktop icons during
// captures and what follows a screenshot or a recording. Each control stores its key at once.
class GeneralTab : public Page {
  Q_OBJECT

 public:
  explicit GeneralTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // "~/..." for a path inside the home folder, else the path as it is.
  static QString abbreviatedPath(const QString& path);

 private:
  QWidget* soundsRow();
  QWidget* menuBarRow();
  QToolButton* exportButton();
  void chooseFolder();

  SettingsHooks hooks_;
};

// The after-capture grid: one row per action, a toggle per kind of capture it applies to.
QWidget* makeAfterCaptureTable();

}  // namespace orvixel::settings
