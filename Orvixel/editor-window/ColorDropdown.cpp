/*
 * Offers the palette's swatches and a custom colour well in a dropdown whose label shows the
 * current colour. Choices flow one way: a swatch or the well edits the style through editStyle,
 * and refresh() then shows what the model holds. refresh() also runs when the colour-names
 * preference changes and once at the end of construction.
 */
#include "Orvixel/editor-window/ColorDropdown.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor-window/ColorWell.h"
#include "Orvixel/editor-window/Dropdown.h"
#include "Orvixel/editor-window/StyleControls.h"
#include "Orvixel/editor-window/SwatchButton.h"
#include "Orvixel/editor/EditorModel.h"
#include "platform/defaults/Defaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvixel {
namespace {

bool colorNamesShown() {
  return defaults().boolValue(QLatin1String(key::annColorNames));
}

}  // namespace

ColorDropdown::ColorDropdown(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* label = new QWidget;
  auto* labelRow = new QHBoxLayout(label);
  labelRow->setContentsMargins(0, 0, 0, 0);
  labelRow->setSpacing(5);
  dot_ = new SwatchButton({}, 16, label);
  dot_->setRingOpacity(0.25);
  name_ = new QLabel(label);
  labelRow->addWidget(dot_, 0, Qt::AlignVCenter);
  labelRow->addWidget(name_, 0, Qt::AlignVCenter);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  // The namespace is spelled out because QWidget::palette() would otherwise be found first.
  for (int i = 0; i < int(orvixel::palette().size()); ++i) {
    auto* swatch = new SwatchButton(orvixel::palette()[i].color, 22, content);
    const QString name = QString::fromLatin1(orvixel::palette()[i].name);
    swatch->setToolTip(name);
    swatch->setAccessibleName(name);
    connect(swatch, &QAbstractButton::clicked, this, [this, i] { pick(i); });
    // Four swatches to a row: index 5 lands in row 1, column 1.
    grid->addWidget(swatch, i / 4, i % 4, Qt::AlignHCenter);
    swatches_.push_back(swatch);
  }
  column->addLayout(grid);
  well_ = new ColorWell(QStringLiteral("Custom"), 22, content);
  column->addWidget(well_, 0, Qt::AlignLeft);
  // The chooser is a window of its own; the popover makes way for it.
  connect(well_, &QAbstractButton::clicked, this, [this] { dropdown_->setOpen(false); });
  connect(well_, &ColorWell::colorPicked, this, [this](const Rgba& color) {
    editStyle(model_, [&](Style& style) { style.color = color; });
  });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The well's click handler above reads dropdown_ when it runs, so it could be connected before
  // this assignment.
  dropdown_ = new Dropdown(QStringLiteral("Colour"), label, content, this);
  layout->addWidget(dropdown_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  followStyle(model_, this, [this] { refresh(); });
  // The signal carries the changed key, and other preferences are ignored. Passing this as context
  // ends the connection when the widget is destroyed.
  connect(&defaults(), &Defaults::changed, this, [this](const QString& changed) {
    if (changed == QLatin1String(key::annColorNames)) refresh();
  });
  refresh();
}

void ColorDropdown::pick(int swatch) {
  const Rgba color = orvixel::palette()[swatch].color;
  // A swatch sets full opacity whatever the palette entry or the old style had, whereas a colour
  // from the well is stored as picked.
  editStyle(model_, [&](Style& style) { style.color = {color.r, color.g, color.b, 1.0}; });
}

// Reads the model and the preference and writes just to the widgets, so it can run at any time
// after construction without changing the style.
void ColorDropdown::refresh() {
  showIfPlaced(*this, showsColorControl(model_));
  const Rgba color = model_.currentStyle().color;
  const bool names = colorNamesShown();
  dot_->setColor(color);
  name_->setText(paletteName(color));
  name_->setVisible(names);
  for (int i = 0; i < int(swatches_.size()); ++i) {
    // swatches_ was filled in palette order, so one index serves both. A colour that equals no
    // entry leaves every swatch unmarked.
    swatches_[i]->setMarked(orvixel::palette()[i].color == color);
    swatches_[i]->setCaption(names ? QString::fromLatin1(orvixel::palette()[i].name) : QString());
    // Captions need more room than the bare 22-wide swatch.
    swatches_[i]->setFixedWidth(names ? 48 : 22);
  }
  well_->setColor(color);
  // The name's text and visibility may have changed the label's width, so the layout is told to
  // ask for the size again.
  dropdown_->updateGeometry();
}

}  // namespace orvixel
