/*
 * Puts windows of a known colour on the desktop and checks by pixel that they have arrived.
 * showSolid paints and exposes a window; waitUntilShown then polls a caller's screen grab until
 * the colour is there.
 */
#include "tests/support/XTestWindow.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QTest>

namespace orvixel::test {

void paintSolid(QWidget* w, QColor color) {
  QPalette palette;
  palette.setColor(QPalette::Window, color);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

std::unique_ptr<QWidget> showSolid(QColor color, QRect geometry, Qt::WindowFlags extra) {
  auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | extra);
  paintSolid(w.get(), color);
  w->setGeometry(geometry);
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::qWait(300);
  return w;
}

QRect onScreen(const QWidget& w) {
  return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

void waitUntilShown(const QWidget& w, QColor colour, const std::function<QImage(QRect)>& grab) {
  const QRect r = onScreen(w);
  // Samples sit just inside the edges: a 100 by 100 window is checked from (2, 2) to (96, 96),
  // plus its centre.
  const QRect inner = r.adjusted(2, 2, -3, -3);
  auto shown = [&] {
    const QImage image = grab(r);
    for (QPoint p :
         {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(), r.center()})
      if (image.pixel(p - r.topLeft()) != colour.rgb()) return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(shown, 5000)) << "the window did not show";
}

}  // namespace orvixel::test
