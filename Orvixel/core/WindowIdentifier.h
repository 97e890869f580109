#pragma once

#include <QString>

class QWidget;

namespace orvixel {

// The identifier a window counts by for the taskbar presence: "history" for the History scene,
// "Settings" for the Settings scene, "editor" for editor windows. Other windows (the presenter's
// permission and fallback History windows, panels) carry none and never count. Case-sensitive.
void setWindowIdentifier(QWidget* window, const QString& identifier);
QString windowIdentifier(const QWidget* window);

}  // namespace orvixel
