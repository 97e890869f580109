/*
 * Wires the capture parts together for the rest of the program. The service classes own or forward
 * to the engine, the library, the desktop cover and text recognition. makeCaptureController
 * gathers the parts a controller needs, and makeHistoryViewFactory connects that controller's
 * actions to the history view, so the controller has to exist first.
 */
#include "Orvixel/capture/CaptureServices.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/DesktopCover.h"
#include "Orvixel/capture/OCR.h"
#include "Orvixel/capture/Pasteboard.h"
#include "Orvixel/core/RecordingPanels.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/HistoryActions.h"
#include "Orvixel/libraryui/HistoryView.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "platform/session/DesktopOpener.h"

#include <QUrl>

namespace orvixel {

EngineService::EngineService() : engine_(std::make_unique<orvixel::CaptureEngine>()) {}
// Defined here, where the engine's full type is known, as unique_ptr needs it to delete the
// object.
EngineService::~EngineService() = default;

void EngineService::start() {
  engine_->start();
}

LibraryService::LibraryService(const QString& root)
    : library_(std::make_unique<orvixel::Library>(root, false)) {}
LibraryService::~LibraryService() = default;

int LibraryService::purgeExpired(int days, const QDateTime& now) {
  return int(library_->purgeExpired(days, now));
}

void CoverService::showDesktopCover(bool force) {
  // The qualification matters: a plain showDesktopCover would find this method and call itself
  // without end. The same holds for hideDesktopCover below.
  orvixel::showDesktopCover(force);
}

void CoverService::hideDesktopCover() {
  orvixel::hideDesktopCover();
}

// The callback and the unique_ptr arguments pass into the controller's parts, so the caller's
// pointers are empty afterwards. The engine and the library come by reference and stay with their
// owners.
std::unique_ptr<CaptureController> makeCaptureController(orvixel::CaptureEngine& engine,
                                                         orvixel::Library& library,
                                                         std::function<void()> permissionWindow,
                                                         std::unique_ptr<GifEncoder> gif,
                                                         std::unique_ptr<RecordingPanels> panels,
                                                         std::unique_ptr<CaptureUploads> uploads,
                                                         std::unique_ptr<CaptureEditor> editor) {
  CaptureController::Parts parts;
  parts.devices = std::make_unique<SystemCaptureDevices>(engine);
  parts.prompts = std::make_unique<SystemCapturePrompts>(std::move(permissionWindow));
  parts.gif = std::move(gif);
  parts.panels = std::move(panels);
  parts.uploads = std::move(uploads);
  parts.editor = std::move(editor);
  return std::make_unique<CaptureController>(library, std::move(parts));
}

void TextRecognitionService::warmUpOCR() {
  OCR::warmUpOCR();
}

// Returns a factory that builds a new view with its own context on each call. It holds plain
// pointers to the controller and the taskbar, so both must outlive the factory and the views'
// callbacks.
shell::ViewFactory makeHistoryViewFactory(CaptureController& capture, Taskbar& taskbar,
                                          std::function<void()> purge) {
  CaptureController* controller = &capture;
  return [controller, presence = &taskbar, purge]() -> QWidget* {
    HistoryContext context;
    context.quick = &controller->quickAccess();
    context.copyFile = [](const QString& path) { copyFileToPasteboard(QUrl::fromLocalFile(path)); };
    context.upload = [controller](const CaptureRecord& record) {
      // Empty callbacks: an upload started from the history reports nothing back through them.
      controller->actions().uploadCapture(record, {});
    };
    context.makeGIF = [controller](const CaptureRecord& record) {
      controller->actions().makeGIF(record);
    };
    context.openEditor = [controller](const CaptureRecord& record) {
      controller->editor().openEditor(record, controller->library());
    };
    context.openFile = [](const QString& path) { DesktopOpener::openFile(path); };
    // Copied, not moved, so that the factory can be called again.
    context.purge = purge;
    context.taskbar = presence;
    auto access = std::make_unique<StoredLibraryAccess>(controller->library());
    // The raw pointer is taken before the move below. Moving the unique_ptr doesn't move the
    // object, so context.library still points to the access that the view now owns.
    context.library = access.get();
    return new HistoryView(std::move(access), std::move(context));
  };
}

}  // namespace orvixel
