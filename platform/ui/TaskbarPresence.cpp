#include "platform/ui/TaskbarPresence.h"

#include "platform/ui/X11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace orvixel {
namespace {

bool isOrdinaryWindow(const QWindow* window) {
  const Qt::WindowType type = window->type();
  return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

TaskbarPresence& TaskbarPresence::instance() {
  static TaskbarPresence* presence = new TaskbarPresence(qGuiApp);
  return *presence;
}

TaskbarPresence::TaskbarPresence(QObject* parent) : Taskbar(parent) {
  if (!qGuiApp) return;
  qGuiApp->installEventFilter(this);
  // Windows that were made before the first use get the policy too.
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle()) applyNow(window);
  x11::flush();
}

void TaskbarPresence::setPolicy(ActivationPolicy policy) {
  if (policy == policy_) return;
  policy_ = policy;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle() && isOrdinaryWindow(window)) applyNow(window);
  x11::flush();
  emit policyChanged(policy_);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
  // A window's show event comes before it is mapped, while its state is still ours to write.
  if (event->type() == QEvent::Show) {
    if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel())
      apply(window);
  }
  return QObject::eventFilter(watched, event);
}

bool TaskbarPresence::skipsTaskbar(const QWindow* window) const {
  return !isOrdinaryWindow(window) || policy_ == ActivationPolicy::Accessory;
}

void TaskbarPresence::apply(QWindow* window) const {
  if (!window->handle()) return;
  x11::setNetWmStateProperty(uint32_t(window->winId()), x11::atom("_NET_WM_STATE_SKIP_TASKBAR"),
                             skipsTaskbar(window));
}

void TaskbarPresence::applyNow(QWindow* window) const {
  const bool hide = skipsTaskbar(window);
  const uint32_t skip = x11::atom("_NET_WM_STATE_SKIP_TASKBAR");
  // A mapped window's state belongs to the window manager, which takes requests; an unmapped
  // one's is read from the property when it is mapped.
  if (window->isVisible())
    x11::requestNetWmState(uint32_t(window->winId()), skip, hide);
  else
    x11::setNetWmStateProperty(uint32_t(window->winId()), skip, hide);
}

void TaskbarPresence::activate(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace orvixel
