/*
 * Connects style controls to the editor model: which size a tool edits, how one field is changed,
 * and when the controls refresh.
 */
#include "Orvixel/editor/StyleEditing.h"

#include "Orvixel/editor/EditorModel.h"

namespace orvixel {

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
    // Select, blur, highlight and crop have no size to step.
    default:
      return SizeField::none;
  }
}

void editStyle(EditorModel& model, const std::function<void(Style&)>& change) {
  Style style = model.currentStyle();
  change(style);
  model.setStyle(style);
}

// The receiver is the context of each connection, so the refreshes stop when it is destroyed.
void followStyle(EditorModel& model, QObject* receiver, const std::function<void()>& refresh) {
  for (auto signal : {&EditorModel::docChanged, &EditorModel::selectionChanged})
    QObject::connect(&model, signal, receiver, refresh);
  QObject::connect(&model, &EditorModel::toolChanged, receiver, refresh);
  QObject::connect(&model, &EditorModel::styleVersionChanged, receiver, refresh);
}

}  // namespace orvixel
