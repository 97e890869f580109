/*
 * Draws lines of text into an image and scores how closely a read-back string matches its source.
 * renderText measures the lines before it allocates, so the image fits the widest one.
 * characterErrorRate is independent of it and compares two strings by edit distance.
 */
#include "tests/support/RenderedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace orvixel::test {

QImage renderText(const QStringList& lines, const TextLook& look) {
  QFont font(look.family);
  font.setPixelSize(look.pixelSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QFontMetrics metrics(font);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int margin = look.pixelSize;
  // At pixelSize 12 the margin is 12 and each line gets 4 pixels beyond the font's own spacing.
  const int lineHeight = metrics.lineSpacing() + look.pixelSize / 3;
  QImage image(width + 2 * margin, int(lines.size()) * lineHeight + 2 * margin,
               QImage::Format_RGB32);
  image.fill(look.dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xfa, 0xfa, 0xfa));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(look.dark ? QColor(0xdc, 0xdd, 0xde) : QColor(0x20, 0x20, 0x20));
  // drawText takes the baseline, not the top, so the first line starts one ascent below the
  // margin.
  int y = margin + metrics.ascent();
  for (const QString& line : lines) {
    p.drawText(margin, y, line);
    y += lineHeight;
  }
  return image;
}

double characterErrorRate(const QString& reference, const QString& read) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  const QString a = QString(reference).replace(kSpace, QStringLiteral(" ")).trimmed();
  const QString b = QString(read).replace(kSpace, QStringLiteral(" ")).trimmed();
  // An empty reference would divide by zero, so any text read against it counts as fully wrong.
  if (a.isEmpty()) return b.isEmpty() ? 0.0 : 1.0;
  // Two rows of the edit-distance table are enough. "abc" read as "axcd" needs one substitution
  // and one insertion, giving 2 / 3. Extra text can push the rate above 1: "a" read as "abc" gives
  // 2.
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (int j = 0; j <= b.size(); ++j) prev[j] = j;
  for (int i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (int j = 1; j <= b.size(); ++j) {
      const int substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, substitute});
    }
    std::swap(prev, cur);
  }
  return double(prev[b.size()]) / a.size();
}

}  // namespace orvixel::test
