#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace orvixel {

class StatusItem;

// What the tray item shows for a recording state: the program's icon, or a text (the recording
// dot or the pause bars with the elapsed time, or the saving notice) drawn into the icon image
// and repeated in the tooltip.
struct MenuBarLabelContent {
  bool showsIcon = true;
  QString text;  // empty while the icon shows
  QString accessibleLabel;

  friend bool operator==(const MenuBarLabelContent&, const MenuBarLabelContent&) = default;
};

// The label for a state, `elapsed` seconds recorded and whether the time is shown.
MenuBarLabelContent menuBarLabelContent(shell::RecordingController::State state, double elapsed,
                                        bool showTime);
// Whole seconds as minutes and seconds, "%02d:%02d"; minutes are not capped (65:03).
QString elapsedText(double seconds);

// The program's 18-point tray icon, made once: the "menubar" icon of the application's icons (or a
// plain drawn mark when the icon set has none), light with a dark rim so that it shows on light
// and dark panels alike, and named after the installed symbolic icon for hosts that recolour.
const QIcon& menuBarIcon();
// The label drawn as a tray image: the icon, or the text with digits of equal width, light with a
// dark rim like the icon.
QImage renderMenuBarLabel(const MenuBarLabelContent& content, qreal devicePixelRatio = 1.0);

// Keeps the tray item's icon and tooltip in step with the recording state, the elapsed time and
// `recordMenuBarTime`. Main thread.
class MenuBarLabel : public QObject {
  Q_OBJECT

 public:
  // Stores `openWindow` as the saved open-window action, as the label does each time it comes on
  // screen.
  MenuBarLabel(shell::RecordingController& recording, StatusItem& tray,
               std::function<void(const QString& id)> openWindow, QObject* parent = nullptr);

  const MenuBarLabelContent& content() const { return content_; }
  void refresh();

 private:
  shell::RecordingController& recording_;
  StatusItem& tray_;
  MenuBarLabelContent content_;
  bool drawn_ = false;
};

}  // namespace orvixel
