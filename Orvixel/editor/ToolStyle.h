#pragma once

#include "Orvixel/editor/Style.h"
#include "Orvixel/editor/Tool.h"

namespace orvixel {

// The style remembered for a tool under "editorStyle." + its name, read afresh on every call; the
// tool's default style when none is stored or the stored one does not decode.
Style loadToolStyle(Tool tool);
// Stores the style for the tool; a style that cannot be encoded removes the remembered one.
void saveToolStyle(const Style& style, Tool tool);

}  // namespace orvixel
