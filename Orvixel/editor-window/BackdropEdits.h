#pragma once

#include "Orvixel/editor/Backdrop.h"
#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/editor/EditorDocument.h"

#include <functional>

namespace orvixel {

class EditorModel;

// The ways the backdrop panel changes a document's backdrop. Each discrete change is one undo
// step, and none when the document stays as it was.

// The backdrop the panel's controls show: the document's, or a new default one.
Backdrop shownBackdrop(const EditorDocument& document);
// Changes one field of the shown backdrop; a document without backdrop gets the default one
// with that change.
void updateBackdrop(EditorModel& model, const std::function<void(Backdrop&)>& change);
// No backdrop. What it was is not kept: the next choice starts from the default again.
void removeBackdrop(EditorModel& model);
// The whole backdrop, fill and geometry, as a preset holds it.
void applyBackdrop(EditorModel& model, const Backdrop& backdrop);

// A slider drag: the values written while dragging change the document live without undo steps;
// its end leaves one step from the document at its start (none when it ends where it began).
void writeBackdropLive(EditorModel& model, const std::function<void(Backdrop&)>& change);
void endBackdropDrag(EditorModel& model, const EditorDocument& start);

// A preset name as typed, without the spaces and tabs around it.
QString presetName(const QString& typed);
// Stores the backdrop under the name, replacing a preset of that name, and answers the stored
// presets. The stored presets are read again first, so that presets another window saved
// meanwhile are kept.
BackdropPresets savePreset(const QString& name, const Backdrop& backdrop);
// Removes the preset of that name from the stored presets (read again first) and answers them.
BackdropPresets deletePreset(const QString& name);

}  // namespace orvixel
