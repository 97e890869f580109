#pragma once

#include "Orvixel/editor/StyleEditing.h"

class QWidget;

namespace orvixel {

class EditorModel;

// Which style controls the tool row shows for the model's style tool (the selected annotation's
// tool, else the current one).
bool showsColorControl(const EditorModel& model);
bool showsOptionsControl(const EditorModel& model);
// Shows or hides a control that decides its own visibility. A control without a parent is left
// as it is when it should show: showing a window is its owner's business.
void showIfPlaced(QWidget& widget, bool shown);

}  // namespace orvixel
