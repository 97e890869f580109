/*
 * Builds Qt mouse and key events and sends them straight to a widget, so its handlers have run by
 * the time a helper returns and no waiting is needed. The mouse helpers all go through sendMouse,
 * which turns the view's y-up point into widget coordinates. They differ in the button state they
 * report, and drag chains a press, one move and a release.
 */
#pragma once

#include "Orvixel/overlay/OverlayView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// Input for overlay views, given in the view's own coordinates (y up), delivered directly.
namespace orvixel::test {

inline void sendMouse(OverlayView* view, QEvent::Type type, QPointF p, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const QPointF local = view->toWidget(p);
  QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, mods);
  QApplication::sendEvent(view, &event);
}

inline void press(OverlayView* view, QPointF p, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // Qt reports the buttons as they are after the event: a press includes its own button, a release
  // no longer does.
  sendMouse(view, QEvent::MouseButtonPress, p, button, button, mods);
}

inline void dragTo(OverlayView* view, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A move is caused by no button; the held left button is what sets it apart from a hover.
  sendMouse(view, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
}

inline void hover(OverlayView* view, QPointF p) {
  sendMouse(view, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}

inline void release(OverlayView* view, QPointF p, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(view, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

inline void drag(OverlayView* view, QPointF from, QPointF to,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
  press(view, from, Qt::LeftButton, mods);
  dragTo(view, to, mods);
  // The modifiers are not passed on: the release arrives without them.
  release(view, to);
}

// Sends the press alone, so the key counts as held until keyUp is called.
inline void key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                bool autoRepeat = false) {
  QKeyEvent down(QEvent::KeyPress, key, mods, QString(), autoRepeat);
  QApplication::sendEvent(target, &down);
}

inline void keyUp(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent up(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(target, &up);
}

}  // namespace orvixel::test
