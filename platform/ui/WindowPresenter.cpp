/*
 * Keeps windows in a table by identifier and makes them on demand. registerWindow() stores a
 * recipe, open() looks it up and passes it to present(), and present() reuses or makes the window
 * before activating and announcing it.
 */
#include "platform/ui/WindowPresenter.h"

#include "platform/ui/TaskbarPresence.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvixel {

WindowPresenter& WindowPresenter::instance() {
  static WindowPresenter* presenter = new WindowPresenter;
  return *presenter;
}

QWidget* WindowPresenter::present(const QString& id, const QString& title, const Factory& make) {
  // The table holds QPointers, so a window destroyed elsewhere reads as null here and is made
  // again.
  QWidget* window = windows_.value(id);
  if (!window) {
    window = make ? make() : nullptr;
    if (!window) return nullptr;
    window->setParent(nullptr);
    // setParent() resets the window flags, so they are set after it.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // WA_Resized marks an explicit size from the factory, which is kept; otherwise the size hint
    // decides. This must be settled before the size is fixed.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    window->setFixedSize(window->size());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = window->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
    windows_.insert(id, window);
  }
  window->setWindowTitle(title);
  TaskbarPresence::instance().activate(window);
  emit windowPresented(id, window);
  return window;
}

void WindowPresenter::registerWindow(const QString& id, const QString& title, Factory make) {
  // Registering an identifier again replaces its recipe, but a window already made stays.
  registrations_.insert(id, {title, std::move(make)});
}

bool WindowPresenter::open(const QString& id) {
  auto it = registrations_.constFind(id);
  if (it == registrations_.constEnd()) return false;
  return present(id, it->title, it->make) != nullptr;
}

QWidget* WindowPresenter::window(const QString& id) const {
  return windows_.value(id);
}

QStringList WindowPresenter::identifiers() const {
  return windows_.keys();
}

namespace {

OpenWindowAction& heldAction() {
  static OpenWindowAction action;
  return action;
}

}  // namespace

void setSavedOpenWindowAction(OpenWindowAction action) {
  heldAction() = std::move(action);
}

OpenWindowAction savedOpenWindowAction() {
  return heldAction();
}

}  // namespace orvixel
