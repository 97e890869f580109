/*
 * Builds the tool row and keeps it in step with the model. Clicks go to the model or the host and
 * do not touch the row's look directly. The constructor hands refresh to followStyle and to the
 * backdrop panel's signal; refresh then reads the model again and sets the switches, the visible
 * controls and the row's size. Both size steppers and the crop options exist from the start and
 * are shown or hidden as the tool changes.
 */
#include "Orvixel/editor-window/ToolbarRow.h"

#include "Orvixel/editor-window/BoxButton.h"
#include "Orvixel/editor-window/Boxed.h"
#include "Orvixel/editor-window/ColorDropdown.h"
#include "Orvixel/editor-window/CropOptions.h"
#include "Orvixel/editor-window/OptionsDropdown.h"
#include "Orvixel/editor-window/StyleControls.h"
#include "Orvixel/editor-window/ToolButton.h"
#include "Orvixel/editor-window/ToolbarRowHost.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/SizeStepper.h"
#include "platform/core/Tasks.h"

#include <QHBoxLayout>
#include <QMenu>

namespace orvixel {
namespace {

QHBoxLayout* row(QWidget* owner, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

ToolbarRow::ToolbarRow(EditorModel& model, ToolbarRowHost& host, QWidget* parent)
    : QWidget(parent), model_(model), host_(host) {
  auto* layout = row(this, 10);
  layout->setContentsMargins(8, 0, 8, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  auto* first = new QWidget(this);
  auto* firstRow = row(first, 6);
  crop_ = new BoxButton(
      QStringLiteral("crop"), QStringLiteral("Crop (C)"), false,
      [this] {
        // Leaving crop here keeps the crop rectangle, as "Apply" does.
        model_.setTool(model_.tool() == Tool::crop ? Tool::select : Tool::crop);
      },
      first);
  // The menu is made before its button, and the button's callback reads add_ and addMenu_ through
  // this only when clicked, when both are set.
  addMenu_ = new QMenu(this);
  addMenu_->addAction(QStringLiteral("Take Screenshot"), this, &ToolbarRow::takeScreenshot);
  addMenu_->addAction(QStringLiteral("Choose From File…"), this,
                      [this] { host_.chooseImageFile(); });
  add_ = new BoxButton(
      QStringLiteral("add-image"), QStringLiteral("Add screenshot"), false,
      [this] {
        // popup, not exec: the menu must not run an event loop of its own.
        addMenu_->popup(add_->mapToGlobal(QPoint(0, add_->height())));
      },
      first);
  backdrop_ = new BoxButton(
      QStringLiteral("wallpaper"), QStringLiteral("Background"), false,
      [this] { model_.setShowBackdropPanel(!model_.showBackdropPanel()); }, first);
  // The casts give the braced list a single element type; three different pointer types would not
  // compile.
  for (QWidget* w : {static_cast<QWidget*>(crop_), static_cast<QWidget*>(add_),
                     static_cast<QWidget*>(backdrop_)})
    firstRow->addWidget(w, 0, Qt::AlignVCenter);
  layout->addWidget(first, 0, Qt::AlignVCenter);

  tools_ = new ToolGroup(this);
  connect(tools_, &ToolGroup::chosen, this, [this](Tool tool) { model_.setTool(tool); });
  layout->addWidget(tools_, 0, Qt::AlignVCenter);

  styleControls_ = makeStyleControls();
  layout->addWidget(styleControls_, 0, Qt::AlignVCenter);
  cropOptions_ = new CropOptions(model_, this);
  layout->addWidget(cropOptions_, 0, Qt::AlignVCenter);

  followStyle(model_, this, [this] { refresh(); });
  connect(&model_, &EditorModel::showBackdropPanelChanged, this, &ToolbarRow::refresh);
  // refresh uses all the child controls, so this first call must stay after the last of them is
  // created.
  refresh();
}

QWidget* ToolbarRow::makeStyleControls() {
  auto* controls = new QWidget(this);
  auto* layout = row(controls, 10);
  color_ = new ColorDropdown(model_, controls);
  layout->addWidget(color_, 0, Qt::AlignVCenter);
  // One stepper per kind of size, since a stepper's steps are fixed when it is made.
  auto boxedStepper = [&](bool font, SizeStepper*& stepper, Boxed*& box) {
    stepper = new SizeStepper(font);
    box = new Boxed(stepper, false, 4, controls);
    box->setFixedHeight(28);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    // this and font are captured by value because the connection outlives both this call and the
    // helper lambda.
    connect(stepper, &SizeStepper::sizeChanged, this, [this, font](double size) {
      // The conditional yields the field itself, so the assignment writes to it: 24 from the text
      // stepper sets fontSize and leaves strokeWidth alone.
      editStyle(model_, [&](Style& style) { (font ? style.fontSize : style.strokeWidth) = size; });
    });
  };
  boxedStepper(false, lineWidth_, lineWidthBox_);
  boxedStepper(true, textSize_, textSizeBox_);
  options_ = new OptionsDropdown(model_, controls);
  layout->addWidget(options_, 0, Qt::AlignVCenter);
  return controls;
}

// Decides by the same sizeField call as refresh, so the stepper returned is the one whose box
// refresh shows; null when the tool has no size.
SizeStepper* ToolbarRow::sizeStepper() const {
  switch (sizeField(model_.styleTool())) {
    case SizeField::fontSize:
      return textSize_;
    case SizeField::strokeWidth:
      return lineWidth_;
    case SizeField::none:
      break;
  }
  return nullptr;
}

void ToolbarRow::takeScreenshot() {
  // The window has to be hidden before the capture task is created; addScreenshot brings it back,
  // also after a cancelled capture.
  host_.hideWindow();
  detach(host_.addScreenshot());
}

void ToolbarRow::refresh() {
  const bool cropping = model_.tool() == Tool::crop;
  crop_->setActive(cropping);
  backdrop_->setActive(model_.showBackdropPanel());
  tools_->setCurrent(model_.tool());
  // These two visibilities are opposites, so the style controls and the crop options never take up
  // room together.
  styleControls_->setVisible(!cropping);
  cropOptions_->setVisible(cropping);
  const SizeField field = sizeField(model_.styleTool());
  lineWidthBox_->setVisible(field == SizeField::strokeWidth);
  textSizeBox_->setVisible(field == SizeField::fontSize);
  const Style style = model_.currentStyle();
  // Both steppers get their size, the hidden one too, so either is up to date when a change of
  // tool shows it.
  lineWidth_->setSize(style.strokeWidth);
  textSize_->setSize(style.fontSize);
  // The nested rows changed what they hold; their cached sizes must go before the row's own.
  styleControls_->updateGeometry();
  updateGeometry();
  // Resizes the row to its new hint, which must come after the cached sizes above are dropped.
  adjustSize();
}

}  // namespace orvixel
