#pragma once

#include "Orvixel/settings/SettingsHooks.h"

#include <QIcon>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QTabWidget;

namespace orvixel::settings {

// The content of the settings window: one tab per area of the program. The only value it keeps is
// the pane last shown (`settingsTab`), written the moment a tab is selected, so the window
// reopens on it, also after a relaunch. The window is 700 points wide; its height follows the
// selected pane.
class SettingsView : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsView(SettingsHooks hooks = {}, QWidget* parent = nullptr);

  static constexpr int kWidth = 700;

  // The tags of the panes in tab order.
  static const QStringList& tags();
  QString currentTag() const;
  QTabWidget* tabs() const { return tabs_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static QString storedTag();
  QWidget* makeToolbar();
  void addToolbarButtons();
  void select(const QString& tag);
  void ensurePane(int index);
  void fitHeight();
  void focusFirstControl();

  SettingsHooks hooks_;
  QTabWidget* tabs_;
  QWidget* toolbar_ = nullptr;
  QButtonGroup* buttons_ = nullptr;
};

// A tab's icon: the program's icon of that name drawn at 18 points in a 24-point square in the
// text colour; a null icon when there is no such image.
QIcon settingsTabIcon(const QString& name, const QColor& color);

}  // namespace orvixel::settings
