#pragma once

#include "Orvixel/editor/Style.h"
#include "Orvixel/editor/Tool.h"

#include <functional>

class QObject;
class QWidget;

namespace orvixel {

class EditorModel;

// Which style controls the tool row shows for the model's style tool (the selected annotation's
// tool, else the current one).
bool showsColorControl(const EditorModel& model);
bool showsOptionsControl(const EditorModel& model);
// The size the stepper edits, when it shows: the text size for text and counters, the line width
// for the drawing tools.
enum class SizeField { none, fontSize, strokeWidth };
SizeField sizeField(Tool styleTool);

// Every style control edits the same way: the current style with one field replaced, applied
// whole through setStyle.
void editStyle(EditorModel& model, const std::function<void(Style&)>& change);

// Runs `refresh` on the receiver whenever what the style controls read changes: the document,
// the selection, the tool or the remembered styles.
void followStyle(EditorModel& model, QObject* receiver, const std::function<void()>& refresh);

// Shows or hides a control that decides its own visibility. A control without a parent is left
// as it is when it should show: showing a window is its owner's business.
void showIfPlaced(QWidget& widget, bool shown);

}  // namespace orvixel
