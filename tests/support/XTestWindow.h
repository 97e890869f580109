#pragma once

// Windows of one known colour on the test desktop, for tests that grab the screen and compare
// pixels.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

namespace orvixel::test {

// Fills the widget's background with one colour.
void paintSolid(QWidget* w, QColor color);

// A borderless window filled with one colour, shown where it is asked to be; returns once it is
// exposed and the window manager has had time to place and paint it.
std::unique_ptr<QWidget> showSolid(QColor color, QRect geometry, Qt::WindowFlags extra = {});

// The widget's area in desktop coordinates.
QRect onScreen(const QWidget& w);

// Waits until `grab` (the pixels of an area in desktop coordinates) shows the window in its
// colour edge to edge: a compositing manager draws (and may fade and scale in) a window some time
// after it maps. A failed expectation when it does not within a few seconds.
void waitUntilShown(const QWidget& w, QColor colour, const std::function<QImage(QRect)>& grab);

}  // namespace orvixel::test
