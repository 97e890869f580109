#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace orvixel::test {

// Pixels of `shown` (a panel as it shows, with what was drawn on it) far from the panel's own
// colour `panel`: what stands out on that panel.
inline int pixelsStandingOut(const QImage& shown, QColor panel) {
  const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QColor c = rgb.pixelColor(x, y);
      const int difference = std::abs(c.red() - panel.red()) + std::abs(c.green() - panel.green()) +
                             std::abs(c.blue() - panel.blue());
      if (difference > 3 * 110) ++count;
    }
  return count;
}

}  // namespace orvixel::test
