#include "Orvixel/editor-window/StyleControls.h"

#include "Orvixel/editor/EditorModel.h"

#include <QWidget>

namespace orvixel {

bool showsColorControl(const EditorModel& model) {
  const Tool tool = model.styleTool();
  if (tool == Tool::blur || tool == Tool::crop) return false;
  if (const auto& id = model.selection()) {
    const auto selected = model.annotationWithID(*id);
    if (selected && std::holds_alternative<kind::Image>(selected->kind)) return false;
  }
  return true;
}

bool showsOptionsControl(const EditorModel& model) {
  switch (model.styleTool()) {
    case Tool::rect:
    case Tool::ellipse:
    case Tool::text:
    case Tool::blur:
      return true;
    default:
      return false;
  }
}

SizeField sizeField(Tool styleTool) {
  switch (styleTool) {
    case Tool::text:
    case Tool::counter:
      return SizeField::fontSize;
    case Tool::arrow:
    case Tool::line:
    case Tool::pencil:
    case Tool::rect:
    case Tool::ellipse:
      return SizeField::strokeWidth;
    default:
      return SizeField::none;
  }
}

void editStyle(EditorModel& model, const std::function<void(Style&)>& change) {
  Style style = model.currentStyle();
  change(style);
  model.setStyle(style);
}

void followStyle(EditorModel& model, QObject* receiver, const std::function<void()>& refresh) {
  for (auto signal : {&EditorModel::docChanged, &EditorModel::selectionChanged})
    QObject::connect(&model, signal, receiver, refresh);
  QObject::connect(&model, &EditorModel::toolChanged, receiver, refresh);
  QObject::connect(&model, &EditorModel::styleVersionChanged, receiver, refresh);
}

void showIfPlaced(QWidget& widget, bool shown) {
  if (!shown)
    widget.hide();
  else if (widget.parentWidget())
    widget.show();
}

}  // namespace orvixel
