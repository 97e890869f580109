#pragma once

#include "Orvixel/editor/Style.h"
#include "Orvixel/editor/Tool.h"

#include <functional>

class QObject;

namespace orvixel {

class EditorModel;

// The size a size stepper edits for a style tool (the selected annotation's tool, else the
// current one): the text size for text and counters, the line width for the drawing tools.
enum class SizeField { none, fontSize, strokeWidth };
SizeField sizeField(Tool styleTool);

// Every style control edits the same way: the current style with one field replaced, applied
// whole through setStyle.
void editStyle(EditorModel& model, const std::function<void(Style&)>& change);

// Runs `refresh` on the receiver whenever what the style controls read changes: the document,
// the selection, the tool or the remembered styles.
void followStyle(EditorModel& model, QObject* receiver, const std::function<void()>& refresh);

}  // namespace orvixel
