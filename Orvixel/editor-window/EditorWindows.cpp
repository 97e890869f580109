#include "Orvixel/editor-window/EditorWindows.h"

#include "Orvixel/editor-window/EditorController.h"

namespace orvixel {

EditorWindows::EditorWindows(EditorNeighbours neighbours) {
  EditorController::setNeighbours(std::move(neighbours));
}

void EditorWindows::openEditor(const CaptureRecord& record, const Library& library) {
  EditorController::openEditor(record, library);
}

}  // namespace orvixel
