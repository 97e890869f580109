/*
 * Builds the controls for a backdrop's sizes and placement and keeps them in step with the model.
 * User input goes through the BackdropEdits functions into the document, and the model's
 * docChanged signal brings the result back through refresh, which sets the controls. The handlers
 * listen to signals of user action, or are silenced while refresh runs, so that showing a value
 * never writes one. Sliders count in hundredths of a point but write whole points, and the
 * document from the start of a drag is held until the knob is released.
 */
#include "Orvixel/editor-window/BackdropGeometry.h"

#include "Orvixel/core/WholeNumber.h"
#include "Orvixel/editor-window/BackdropEdits.h"
#include "Orvixel/editor-window/ControlColors.h"
#include "Orvixel/editor/EditorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orvixel {
namespace {

struct SliderSpec {
  const char* label;
  double Backdrop::*field;
  int maximum;
};

// Indexed by BackdropGeometry::Field, as rows_ is, so the order here must stay that of the enum.
constexpr SliderSpec kSliders[] = {
    {"Padding", &Backdrop::padding, 200},
    {"Inset", &Backdrop::inset, 100},
    {"Shadow", &Backdrop::shadow, 100},
    {"Corners", &Backdrop::cornerRadius, 60},
};

QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A cell of the alignment grid: a small frame with a mark where the capture would sit.
class AlignmentCell : public QAbstractButton {
 public:
  // The index runs from 0 to 8, row by row from the top left; it picks the name here and the
  // mark's place in paintEvent.
  AlignmentCell(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
    setFixedSize(26, 20);
    static const char* const kNames[] = {"Top left",    "Top",    "Top right",
                                         "Left",        "Centre", "Right",
                                         "Bottom left", "Bottom", "Bottom right"};
    setAccessibleName(QString::fromLatin1(kNames[index]));
  }
  void setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }
  bool isSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(primaryColor(*this, isEnabled() ? 0.4 : 0.2), 1));
    // Half a pixel inwards, so that the one-wide line lies on whole pixels and is not cut off at
    // the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QSizeF mark(10, 7);
    const double inset = 3;
    // The column, 0 to 2, takes that many halves of the free space. At 26 by 20 the free width is
    // 26 - 6 - 10 = 10, so x is 3, 8 or 13; the free height is 20 - 6 - 7 = 7, so y is 3, 6.5 or
    // 10.
    const double x = inset + (index_ % 3) * (width() - 2 * inset - mark.width()) / 2;
    const double y = inset + (index_ / 3) * (height() - 2 * inset - mark.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(x, y), mark), 2, 2);
    painter.fillPath(path, primaryColor(*this, selected_ ? 1.0 : 0.35));
  }

 private:
  int index_;
  bool selected_ = false;
};

}  // namespace

QLabel* subheadline(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.92);
  label->setFont(font);
  return label;
}

const std::array<BackdropRatio, 7>& backdropRatios() {
  static const std::array<BackdropRatio, 7> ratios = {{
      {"Auto", 0},
      {"1:1", 1},
      {"4:3", 4.0 / 3.0},
      {"3:2", 1.5},
      {"16:9", 16.0 / 9.0},
      {"9:16", 0.5625},
      {"3:4", 0.75},
  }};
  return ratios;
}

BackdropGeometry::BackdropGeometry(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  auto* layout = column(this, 16);
  layout->addWidget(makeSliderRow(padding));

  auto* insetRow = new QHBoxLayout;
  insetRow->setSpacing(16);
  insetRow->addWidget(makeSliderRow(inset), 1, Qt::AlignBottom);
  autoBalance_ = new QCheckBox(QStringLiteral("Auto-balance"), this);
  autoBalance_->setToolTip(
      QStringLiteral("Trims plain margins so the padding is even on every side"));
  // clicked comes from the user alone; the setChecked in refresh does not emit it, so no signal
  // blocker is needed there.
  connect(autoBalance_, &QCheckBox::clicked, this,
          [this](bool on) { updateBackdrop(model_, [on](Backdrop& b) { b.autoBalance = on; }); });
  insetRow->addWidget(autoBalance_, 0, Qt::AlignBottom);
  layout->addLayout(insetRow);

  auto* lookRow = new QHBoxLayout;
  lookRow->setSpacing(16);
  lookRow->addWidget(makeSliderRow(shadow), 1, Qt::AlignTop);
  lookRow->addWidget(makeSliderRow(corners), 1, Qt::AlignTop);
  layout->addLayout(lookRow);

  auto* placeRow = new QHBoxLayout;
  placeRow->setSpacing(16);
  placeRow->addWidget(makeAlignment(), 0, Qt::AlignTop);
  placeRow->addWidget(makeRatio(), 1, Qt::AlignTop);
  layout->addLayout(placeRow);

  connect(&model_, &EditorModel::docChanged, this, &BackdropGeometry::refresh);
  // Runs last because refresh dereferences every slider, label, cell and picker made above.
  refresh();
}

QWidget* BackdropGeometry::makeSliderRow(Field field) {
  auto* row = new QWidget(this);
  auto* layout = column(row, 2);
  SliderRow& r = rows_[field];
  r.text = subheadline({}, row);
  r.slider = new QSlider(Qt::Horizontal, row);
  // Padding's 200 points become positions 0 to 20000; a single step is one point and a page step
  // ten.
  r.slider->setRange(0, kSliders[field].maximum * kStepsPerPoint);
  r.slider->setSingleStep(kStepsPerPoint);
  r.slider->setPageStep(10 * kStepsPerPoint);
  r.slider->setAccessibleName(QString::fromLatin1(kSliders[field].label));
  layout->addWidget(r.text);
  layout->addWidget(r.slider);
  // Taken before the first value of the drag is written, so it is the document that undo must
  // return to.
  connect(r.slider, &QSlider::sliderPressed, this, [this] { dragStart_ = model_.doc(); });
  connect(r.slider, &QSlider::valueChanged, this,
          [this, field](int position) { sliderMoved(field, position); });
  connect(r.slider, &QSlider::sliderReleased, this, [this] {
    if (dragStart_) endBackdropDrag(model_, *dragStart_);
    dragStart_.reset();
  });
  return row;
}

void BackdropGeometry::sliderMoved(Field field, int position) {
  // Whole points, halves away from zero.
  const double value = std::round(double(position) / kStepsPerPoint);
  const auto set = [field, value](Backdrop& b) { b.*kSliders[field].field = value; };
  if (rows_[field].slider->isSliderDown())
    writeBackdropLive(model_, set);
  else
    updateBackdrop(model_, set);  // keyboard, wheel or a click beside the knob: one step each
}

QWidget* BackdropGeometry::makeAlignment() {
  auto* box = new QWidget(this);
  auto* layout = column(box, 6);
  layout->addWidget(subheadline(QStringLiteral("Alignment"), box));
  grid_ = new QWidget(box);
  auto* grid = new QGridLayout(grid_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  for (int i = 0; i < 9; ++i) {
    auto* cell = new AlignmentCell(i, grid_);
    connect(cell, &QAbstractButton::clicked, this,
            [this, i] { updateBackdrop(model_, [i](Backdrop& b) { b.alignment = i; }); });
    // Row and column follow from the index the same way as in AlignmentCell's drawing, and the
    // same index is what the document stores as alignment.
    grid->addWidget(cell, i / 3, i % 3);
    cells_.push_back(cell);
  }
  layout->addWidget(grid_, 0, Qt::AlignHCenter);
  return box;
}

QWidget* BackdropGeometry::makeRatio() {
  auto* box = new QWidget(this);
  auto* layout = column(box, 6);
  layout->addWidget(subheadline(QStringLiteral("Ratio"), box));
  ratio_ = new QComboBox(box);
  ratio_->setAccessibleName(QStringLiteral("Ratio"));
  for (const BackdropRatio& r : backdropRatios()) ratio_->addItem(QString::fromLatin1(r.label));
  // activated is emitted for a choice by the user, not for the setCurrentIndex in refresh.
  connect(ratio_, &QComboBox::activated, this, [this](int index) {
    const double value = backdropRatios()[index].value;
    updateBackdrop(model_, [value](Backdrop& b) { b.ratio = value; });
  });
  layout->addWidget(ratio_);
  layout->addStretch();
  return box;
}

void BackdropGeometry::refresh() {
  // Both are needed: the sliders and the ratio fall back to the default backdrop when the document
  // has none, while auto-balance and the alignment cells then show nothing as chosen.
  const std::optional<Backdrop>& stored = model_.doc().backdrop;
  const Backdrop shown = shownBackdrop(model_.doc());
  for (int f = 0; f < 4; ++f) {
    const double value = shown.*kSliders[f].field;
    rows_[f].text->setText(
        QStringLiteral("%1  %2").arg(QString::fromLatin1(kSliders[f].label)).arg(wholePart(value)));
    // The knob being dragged stays where the pointer has it.
    if (rows_[f].slider->isSliderDown()) continue;
    // Without the blocker setValue would emit valueChanged, and sliderMoved would write to the
    // document: one without a backdrop would gain one just by being shown, and a stored 12.5 would
    // become 13.
    const QSignalBlocker quiet(rows_[f].slider);
    rows_[f].slider->setValue(int(std::lround(value * kStepsPerPoint)));
  }
  autoBalance_->setChecked(stored && stored->autoBalance);
  // A ratio of 0 adds no canvas shape to align within, so the grid is disabled.
  const bool aligned = stored && stored->ratio != 0;
  grid_->setEnabled(aligned);
  grid_->setToolTip(aligned ? QStringLiteral("Where the capture sits")
                            : QStringLiteral("Pick a ratio to align the capture inside it"));
  for (int i = 0; i < 9; ++i)
    static_cast<AlignmentCell*>(cells_[i])->setSelected(stored && stored->alignment == i);
  // Stays -1 when the stored ratio equals no entry, which leaves the picker without a selection.
  // The exact comparison finds picked ratios because the picker writes the values of this same
  // table.
  int ratioIndex = -1;
  for (int i = 0; i < int(backdropRatios().size()); ++i)
    if (backdropRatios()[i].value == shown.ratio) ratioIndex = i;
  const QSignalBlocker quiet(ratio_);
  ratio_->setCurrentIndex(ratioIndex);
}

}  // namespace orvixel
