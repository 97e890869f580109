#include "Orvixel/capture/OwnWindows.h"

#include "Orvixel/capture/DesktopCoverWindow.h"
#include "platform/ui/FloatingPanel.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace orvixel {
namespace {

// Windows that are not our panels have no level of their own: their flags say where they float.
int levelOfFlags(Qt::WindowFlags flags) {
  const auto type = flags & Qt::WindowType_Mask;
  if (type == Qt::Popup || type == Qt::ToolTip || flags.testFlag(Qt::BypassWindowManagerHint) ||
      flags.testFlag(Qt::X11BypassWindowManagerHint))
    return int(PanelLevel::Overlay);
  if (flags.testFlag(Qt::WindowStaysOnTopHint)) return int(PanelLevel::Floating);
  if (flags.testFlag(Qt::WindowStaysOnBottomHint)) return int(PanelLevel::DesktopCover);
  return int(PanelLevel::Normal);
}

OwnWindow describe(QWidget* widget) {
  OwnWindow w;
  w.number = qint64(widget->windowHandle()->winId());
  w.visible = widget->isVisible();
  w.isDesktopCover = qobject_cast<DesktopCoverWindow*>(widget) != nullptr;
  if (auto* panel = qobject_cast<FloatingPanel*>(widget))
    w.level = int(panel->level());
  else
    w.level = levelOfFlags(widget->windowFlags());
  return w;
}

}  // namespace

QList<OwnWindow> currentOwnWindows() {
  QList<OwnWindow> out;
  QSet<QWindow*> seen;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      QWindow* window = widget->windowHandle();
      if (!window || !window->handle()) continue;
      seen.insert(window);
      out.push_back(describe(widget));
    }
  }
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (seen.contains(window) || !window->handle()) continue;
    out.push_back(
        {qint64(window->winId()), window->isVisible(), levelOfFlags(window->flags()), false});
  }
  return out;
}

bool fitsWindowNumber(qint64 number) {
  return number >= 0 && number <= qint64(UINT32_MAX);
}

QSet<uint32_t> keptWindows(const QList<OwnWindow>& windows) {
  QSet<uint32_t> kept;
  for (const auto& w : windows)
    if (w.visible && (w.level == 0 || w.isDesktopCover) && fitsWindowNumber(w.number))
      kept.insert(uint32_t(w.number));
  return kept;
}

}  // namespace orvixel
