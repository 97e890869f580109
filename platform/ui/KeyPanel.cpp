/*
 * Ties a window-level keyboard grab to the panel's time on screen: orderFrontTakingKeys() takes
 * the grab, and hiding or destroying the panel gives it back. Key and mouse events end in the
 * onKey and onClick callbacks, either of which may be left empty.
 */
#include "platform/ui/KeyPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace orvixel {

KeyPanel::KeyPanel(PanelLevel level, QWidget* parent) : FloatingPanel(level, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

KeyPanel::~KeyPanel() {
  // Virtual calls made by base destructors no longer reach hideEvent() here, so the grab is
  // released explicitly.
  if (QWindow* window = windowHandle()) window->setKeyboardGrabEnabled(false);
}

void KeyPanel::orderFrontTakingKeys() {
  orderFront();
  if (QWindow* window = windowHandle()) window->setKeyboardGrabEnabled(true);
  setFocus(Qt::OtherFocusReason);
}

void KeyPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return;
    default:
      break;
  }
  if (event->isAutoRepeat()) return;
  if (onKey) onKey(event->key());
}

void KeyPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onClick) onClick();
}

void KeyPanel::hideEvent(QHideEvent* event) {
  if (QWindow* window = windowHandle()) window->setKeyboardGrabEnabled(false);
  FloatingPanel::hideEvent(event);
}

}  // namespace orvixel
