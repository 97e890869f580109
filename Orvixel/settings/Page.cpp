/*
 * Lays out a settings pane as a two-column form and supplies the small labels and containers that
 * fill it. A pane derives from or creates a Page and adds rows from top to bottom, often passing a
 * stack or row of controls as the content of one form row. Containers are made without a parent
 * and get one when they are added to a layout.
 */
#include "Orvixel/settings/Page.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace orvixel::settings {

Page::Page(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
  form_->setContentsMargins(40, 24, 40, 24);
  form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form_->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
  form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form_->setRowWrapPolicy(QFormLayout::DontWrapRows);
}

void Page::addRow(const QString& label, QWidget* content) {
  // Row labels are shown as written: an ampersand is text, not a mnemonic.
  QString shown = label;
  // Qt labels read "&&" as one literal ampersand, so "Copy & save:" is passed on as "Copy &&
  // save:" and shows as written.
  form_->addRow(shown.replace(QLatin1Char('&'), QLatin1String("&&")), content);
}

void Page::addRow(QWidget* content) {
  form_->addRow(QString(), content);
}

void Page::addRule() {
  auto* holder = new QWidget(this);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 10, 0, 10);
  auto* line = new QFrame(holder);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  // The one-argument form spans both columns, so the line runs the full width; addRow(QWidget*)
  // passes an empty label instead to keep its content in the control column.
  form_->addRow(holder);
}

Hint::Hint(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(false);
  setSizePolicy(policy);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.92);
  setFont(small);
  QPalette secondary = palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  setPalette(secondary);
}

// Takes the width of the text on one line, capped at kMaxWidth, and asks QLabel for the height at
// that width. With no margins, a text 300 wide gives 301 and stays on one line, while one 600 wide
// gives 440 and wraps. The extra 1 keeps text that just fits from wrapping.
QSize Hint::sizeHint() const {
  const int margins = contentsMargins().left() + contentsMargins().right();
  const int width = std::min(fontMetrics().horizontalAdvance(text()) + margins + 1, kMaxWidth);
  return {width, heightForWidth(width)};
}

QLabel* makeHint(const QString& text, QWidget* parent) {
  return new Hint(text, parent);
}

QLabel* makeSecondaryLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

QWidget* makeStack(std::initializer_list<QWidget*> items, int spacing) {
  auto* stack = new QWidget();
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignLeft);
  return stack;
}

QWidget* makeRow(std::initializer_list<QWidget*> items, int spacing) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  if (spacing >= 0) layout->setSpacing(spacing);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
  // The stretch takes up the spare width, so the items stay together at the leading edge.
  layout->addStretch(1);
  return row;
}

}  // namespace orvixel::settings
