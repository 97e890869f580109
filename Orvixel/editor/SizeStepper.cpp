/*
 * Steps a size through one of two fixed ascending lists and shows it between two buttons. A click
 * asks smallerStep or largerStep for the neighbour of the current size; step then stores it,
 * redraws and emits the signal. An owner's setSize redraws without the signal, so pushing a size
 * in does not echo back.
 */
#include "Orvixel/editor/SizeStepper.h"

#include "Orvixel/core/WholeNumber.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <array>

namespace orvixel {
namespace {

constexpr std::array<double, 14> kTextSizes = {10, 12, 14, 16, 18, 20, 24,
                                               28, 32, 40, 48, 64, 72, 96};
constexpr std::array<double, 11> kLineWidths = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20};

QToolButton* stepButton(const QString& symbol, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(symbol);
  button->setToolTip(name);
  button->setAccessibleName(name);
  button->setAutoRaise(true);
  button->setFixedSize(22, 24);
  QFont font = button->font();
  font.setPointSize(11);
  font.setWeight(QFont::DemiBold);
  button->setFont(font);
  return button;
}

}  // namespace

std::span<const double> sizeSteps(bool font) {
  if (font) return kTextSizes;
  return kLineWidths;
}

// Walks the list from its end, so the first entry below the size is the nearest one: for line
// widths 7 gives 6, 25 gives 20, and 0.5 falls through to 1.
double smallerStep(double size, bool font) {
  const auto steps = sizeSteps(font);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (*it < size) return *it;
  return steps.front();
}

double largerStep(double size, bool font) {
  for (double step : sizeSteps(font))
    if (step > size) return step;
  return sizeSteps(font).back();
}

SizeStepper::SizeStepper(bool font, QWidget* parent) : QWidget(parent), font_(font) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  smaller_ = stepButton(QStringLiteral("−"), QStringLiteral("Smaller"), this);
  value_ = new QLabel(this);
  value_->setAlignment(Qt::AlignCenter);
  value_->setMinimumWidth(22);
  value_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  value_->setToolTip(font ? QStringLiteral("Text size (pt)") : QStringLiteral("Line width (pt)"));
  larger_ = stepButton(QStringLiteral("+"), QStringLiteral("Larger"), this);
  layout->addWidget(smaller_, 0, Qt::AlignVCenter);
  layout->addWidget(value_, 0, Qt::AlignVCenter);
  layout->addWidget(larger_, 0, Qt::AlignVCenter);
  setAccessibleName(font ? QStringLiteral("Text size") : QStringLiteral("Line width"));
  // The stored size is stepped, not the number shown: 2.5 is shown as 2, and Smaller still moves
  // to 2.
  connect(smaller_, &QToolButton::clicked, this, [this] { step(smallerStep(size_, font_)); });
  connect(larger_, &QToolButton::clicked, this, [this] { step(largerStep(size_, font_)); });
  refresh();
}

void SizeStepper::setSize(double size) {
  size_ = size;
  refresh();
}

void SizeStepper::step(double to) {
  setSize(to);
  emit sizeChanged(to);
}

void SizeStepper::refresh() {
  const auto steps = sizeSteps(font_);
  // The whole number, its fraction dropped.
  value_->setText(QString::number(wholePart(size_)));
  // A size beyond the list keeps the button that leads back enabled: a line width of 25 disables
  // only Larger, and the initial 0 only Smaller.
  smaller_->setEnabled(size_ > steps.front());
  larger_->setEnabled(size_ < steps.back());
}

}  // namespace orvixel
