/*
 * Connects the crop row to the model in both directions. A chosen segment is turned into a ratio
 * through kCropAspects and handed to the model, and the model's cropAspectChanged signal brings
 * the row back in step through refresh, so the model stays the one holder of the aspect.
 */
#include "Orvixel/editor-window/CropOptions.h"

#include "Orvixel/editor-window/Segmented.h"
#include "Orvixel/editor/EditorModel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace orvixel {
namespace {

// A free crop (nullopt) is looked up as 0.0 and gives index 0. The exact comparison works for
// ratios picked here, since they come from the same table; any other ratio gives -1.
int aspectIndex(const std::optional<double>& aspect) {
  const double value = aspect.value_or(0.0);
  for (int i = 0; i < int(kCropAspects.size()); ++i)
    if (kCropAspects[i] == value) return i;
  return -1;
}

// The prominent button: filled with the accent colour.
void makeProminent(QPushButton& button) {
  QPalette palette = button.palette();
  palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
  button.setPalette(palette);
}

}  // namespace

CropOptions::CropOptions(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The titles must keep the order of kCropAspects, because the index alone links them: segment 2,
  // "16:9", picks 16.0 / 9.0.
  aspect_ = new Segmented(QStringLiteral("Aspect"),
                          {QStringLiteral("Free"), QStringLiteral("1:1"), QStringLiteral("16:9"),
                           QStringLiteral("4:3")},
                          this);
  aspect_->setFixedWidth(220);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  makeProminent(*apply_);
  row->addWidget(aspect_, 0, Qt::AlignVCenter);
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  row->addWidget(apply_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  connect(aspect_, &Segmented::chosen, this, [this](int index) {
    const double value = kCropAspects[index];
    model_.setCropAspect(value == 0 ? std::nullopt : std::optional(value));
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancelCrop(); });
  connect(apply_, &QPushButton::clicked, this, [this] { model_.setTool(Tool::select); });
  connect(&model_, &EditorModel::cropAspectChanged, this, &CropOptions::refresh);
  // The signal reports later changes only, so the starting aspect is read here.
  refresh();
}

void CropOptions::refresh() {
  aspect_->setCurrent(aspectIndex(model_.cropAspect()));
}

}  // namespace orvixel
