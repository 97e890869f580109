/*
 * Decides from the model's style tool and selection which style controls apply, and shows or hides
 * a control accordingly.
 */
#include "Orvixel/editor-window/StyleControls.h"

#include "Orvixel/editor/EditorModel.h"

#include <QWidget>

namespace orvixel {

bool showsColorControl(const EditorModel& model) {
  const Tool tool = model.styleTool();
  if (tool == Tool::blur || tool == Tool::crop) return false;
  // A selected image has no use for a colour control; an id that matches no annotation is ignored.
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

void showIfPlaced(QWidget& widget, bool shown) {
  // Showing a widget without a parent would open it as a separate window, so it is left alone
  // until it has one.
  if (!shown)
    widget.hide();
  else if (widget.parentWidget())
    widget.show();
}

}  // namespace orvixel
