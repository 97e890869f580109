/*
 * Lists the program's own top-level windows with their level and visibility, and remembers which
 * were hidden within the last second. One application-wide event filter, made on first use,
 * records the hides and passes them to the listeners; listing the windows then looks them up in
 * that record. A hide that happens before the filter exists goes unrecorded, so the watch has to
 * be started ahead of it. keptWindows reduces such a list to the ids that captures leave in.
 */
#include "Orvixel/capture/OwnWindows.h"

#include "Orvixel/capture/DesktopCoverWindow.h"
#include "platform/ui/FloatingPanel.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace orvixel {
namespace {

// Windows that are not our panels have no level of their own: their flags say where they float.
int levelOfFlags(Qt::WindowFlags flags) {
  const auto type = flags & Qt::WindowType_Mask;
  // The type is compared whole after masking, because Qt's window types share bits and a
  // single-bit test would match the wrong ones. This test comes first, so a window that both
  // bypasses the manager and stays on top counts as Overlay.
  if (type == Qt::Popup || type == Qt::ToolTip || flags.testFlag(Qt::BypassWindowManagerHint) ||
      flags.testFlag(Qt::X11BypassWindowManagerHint))
    return int(PanelLevel::Overlay);
  if (flags.testFlag(Qt::WindowStaysOnTopHint)) return int(PanelLevel::Floating);
  if (flags.testFlag(Qt::WindowStaysOnBottomHint)) return int(PanelLevel::DesktopCover);
  return int(PanelLevel::Normal);
}

using Clock = std::chrono::steady_clock;

// How long after it was hidden a window may still show: a compositing manager draws the screen
// without it within a few frames, or a little later on a busy machine.
constexpr std::chrono::milliseconds kJustHidden{1000};

// When each of our native windows was last hidden, and who wants to hear of it.
class HidingWatch : public QObject {
 public:
  bool justHidden(qint64 number) const {
    auto it = hiddenAt_.find(number);
    return it != hiddenAt_.end() && Clock::now() - *it < kJustHidden;
  }
  void listen(QObject* context, std::function<void(qint64)> hidden) {
    listeners_.push_back({context, std::move(hidden)});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      if (auto* window = qobject_cast<QWindow*>(watched); window && window->handle()) {
        // The handle test above matters: winId() on a window without a native one would create it.
        const auto now = Clock::now();
        // Expired entries go at each new hide, so the table holds little more than the last
        // second's windows.
        hiddenAt_.removeIf([now](auto it) { return now - it.value() >= kJustHidden; });
        hiddenAt_.insert(qint64(window->winId()), now);
        tell(qint64(window->winId()));
      }
    // The event is only observed; returning true would keep it from its window.
    return false;
  }

 private:
  struct Listener {
    QPointer<QObject> context;
    std::function<void(qint64)> hidden;
  };
  void tell(qint64 number) {
    // Listeners whose context has been destroyed are dropped before the calls, since their
    // callbacks may refer to it.
    listeners_.removeIf([](const Listener& l) { return !l.context; });
    for (const Listener& l : std::as_const(listeners_)) l.hidden(number);
  }

  QHash<qint64, Clock::time_point> hiddenAt_;
  QList<Listener> listeners_;
};

// Null while there is no application object; a later call tries again. The application owns the
// watch, and its destruction resets the pointer, so a new application gets a new watch.
HidingWatch* hidingWatch() {
  static HidingWatch* watch = nullptr;
  if (!watch && QCoreApplication::instance()) {
    watch = new HidingWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
    QObject::connect(watch, &QObject::destroyed, [] { watch = nullptr; });
  }
  return watch;
}

bool justHidden(qint64 number) {
  const HidingWatch* watch = hidingWatch();
  return watch && watch->justHidden(number);
}

// The widget must already have a native window; currentOwnWindows checks this first.
OwnWindow describe(QWidget* widget) {
  OwnWindow w;
  w.number = qint64(widget->windowHandle()->winId());
  w.visible = widget->isVisible();
  w.isDesktopCover = qobject_cast<DesktopCoverWindow*>(widget) != nullptr;
  // A window shown again soon after hiding still has its entry, so visibility is tested first.
  w.justHidden = !w.visible && justHidden(w.number);
  if (auto* panel = qobject_cast<FloatingPanel*>(widget))
    w.level = int(panel->level());
  else
    w.level = levelOfFlags(widget->windowFlags());
  return w;
}

}  // namespace

// Widgets come first because only they can be recognised as panels or the desktop cover. The
// second pass adds windows that no listed widget stands behind, and `seen` keeps a widget's window
// from appearing twice.
QList<OwnWindow> currentOwnWindows() {
  QList<OwnWindow> out;
  QSet<QWindow*> seen;
  // Under a plain QGuiApplication there are no widgets to ask for.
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
    const auto number = qint64(window->winId());
    const bool visible = window->isVisible();
    out.push_back(
        {number, visible, levelOfFlags(window->flags()), false, !visible && justHidden(number)});
  }
  return out;
}

void watchOwnWindowsHiding() {
  hidingWatch();
}

void onOwnWindowHidden(QObject* context, std::function<void(qint64 number)> hidden) {
  if (HidingWatch* watch = hidingWatch()) watch->listen(context, std::move(hidden));
}

bool fitsWindowNumber(qint64 number) {
  return number >= 0 && number <= qint64(UINT32_MAX);
}

// The range is checked before the cast, as 4294967296 would otherwise wrap to 0 and name another
// window.
QSet<uint32_t> keptWindows(const QList<OwnWindow>& windows) {
  QSet<uint32_t> kept;
  for (const auto& w : windows)
    if (w.visible && (w.level == 0 || w.isDesktopCover) && fitsWindowNumber(w.number))
      kept.insert(uint32_t(w.number));
  return kept;
}

}  // namespace orvixel
