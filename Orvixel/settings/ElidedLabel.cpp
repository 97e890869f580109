/*
 * Keeps the whole text in full_ and hands QLabel a shortened copy on each new text and each
 * resize. The size hints are measured from full_, so shortening does not shrink them.
 */
#include "Orvixel/settings/ElidedLabel.h"

#include <algorithm>

namespace orvixel::settings {

ElidedLabel::ElidedLabel(int maxWidth, QWidget* parent) : QLabel(parent), maxWidth_(maxWidth) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QPalette secondary = palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  setPalette(secondary);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  elide();
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  const int width = std::min(fontMetrics().horizontalAdvance(full_) + 2, maxWidth_);
  return {width, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {std::min(sizeHint().width(), 40), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  // A width of 0 falls back to maxWidth_; otherwise the smaller one counts, so 200 with a maximum
  // of 120 gives 120.
  const int room = std::min(width() > 0 ? width() : maxWidth_, maxWidth_);
  setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, room));
}

}  // namespace orvixel::settings
