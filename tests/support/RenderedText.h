#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace orvixel::test {

// Screen-like text: `lines` drawn with anti-aliasing in `family` at `pixelSize`, dark on light or
// light on dark, on an image just large enough to hold them with a margin.
struct TextLook {
  QString family = QStringLiteral("DejaVu Sans");
  int pixelSize = 12;
  bool dark = false;
};
QImage renderText(const QStringList& lines, const TextLook& look);

// Edit distance between the two texts divided by the length of `reference`; whitespace runs
// count as one space and the ends are trimmed, since layout spacing is not what is measured.
double characterErrorRate(const QString& reference, const QString& read);

}  // namespace orvixel::test
