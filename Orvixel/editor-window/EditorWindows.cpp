/*
 * Connects the editor windows to the capture controller in both directions: hooks through which
 * editors reach it, and an object through which the rest of the program opens editors. Each hook
 * calls the given function anew, so the controller may appear or go away after the hooks are made.
 */
#include "Orvixel/editor-window/EditorWindows.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"

namespace orvixel {
namespace {

// Gives the hook a task of the same type as a real area capture, so a caller can await it without
// checking for a controller.
QCoro::Task<EditorNeighbours::AreaImage> noAreaImage() {
  co_return std::nullopt;
}

}  // namespace

EditorNeighbours captureControllerNeighbours(std::function<CaptureController*()> controller) {
  EditorNeighbours neighbours;
  neighbours.captureAreaImage = [controller] {
    CaptureController* capture = controller();
    return capture ? capture->captureAreaImage() : noAreaImage();
  };
  // Without a controller the record is not uploaded and neither callback set is used.
  neighbours.uploadCapture = [controller](const CaptureRecord& record, UploadCallbacks callbacks) {
    if (CaptureController* capture = controller())
      capture->actions().uploadCapture(record, std::move(callbacks));
  };
  neighbours.refreshThumbnail = [controller](const CaptureRecord& record) {
    if (CaptureController* capture = controller())
      capture->quickAccess().refreshThumbnail(record, StoredLibraryAccess(capture->library()));
  };
  return neighbours;
}

EditorWindows::EditorWindows(EditorNeighbours neighbours) {
  // The neighbours are held statically by EditorController, so this object stores nothing and
  // opening an editor only forwards.
  EditorController::setNeighbours(std::move(neighbours));
}

void EditorWindows::openEditor(const CaptureRecord& record, const Library& library) {
  EditorController::openEditor(record, library);
}

}  // namespace orvixel
