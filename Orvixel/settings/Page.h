#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QFormLayout;
class QHBoxLayout;

namespace orvixel::settings {

// A pane's rows as a two-column form: labels right-aligned in the leading column, controls
// left-aligned in the trailing one; a row without a label sits in the trailing column.
class Page : public QWidget {
  Q_OBJECT

 public:
  explicit Page(QWidget* parent = nullptr);

  void addRow(const QString& label, QWidget* content);
  void addRow(QWidget* content);
  // A horizontal divider with 10 points of space above and below.
  void addRule();

 private:
  QFormLayout* form_;
};

// An explanatory caption in a smaller, secondary style; the text is shown as given and wraps at
// a readable width rather than at whatever width its row offers.
class Hint : public QLabel {
  Q_OBJECT

 public:
  explicit Hint(const QString& text, QWidget* parent = nullptr);

  static constexpr int kMaxWidth = 440;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The size hint already holds the wrapped height, so layouts need not ask again.
  bool hasHeightForWidth() const override { return false; }
};

QLabel* makeHint(const QString& text, QWidget* parent = nullptr);
// One plain-text label in the secondary (dimmer) text colour, at the body size.
QLabel* makeSecondaryLabel(const QString& text, QWidget* parent = nullptr);

// A column of widgets, leading-aligned, `spacing` points apart, without margins.
QWidget* makeStack(std::initializer_list<QWidget*> items, int spacing);
// A row of widgets, vertically centred, `spacing` points apart (-1: the style's), without margins.
QWidget* makeRow(std::initializer_list<QWidget*> items, int spacing = -1);

}  // namespace orvixel::settings
