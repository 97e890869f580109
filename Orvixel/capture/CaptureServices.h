#pragma once

#include "Orvixel/core/Subsystems.h"

#include <functional>
#include <memory>

namespace orvixel {

class GifEncoder;
class CaptureEditor;
class CaptureUploads;

class CaptureEngine;
class CaptureController;
class Library;
class RecordingPanels;
class Taskbar;

// The capture engine as the application shell starts it.
class EngineService : public shell::CaptureEngine {
 public:
  EngineService();
  ~EngineService() override;
  void start() override;
  orvixel::CaptureEngine& engine() const { return *engine_; }

 private:
  std::unique_ptr<orvixel::CaptureEngine> engine_;
};

// The capture library as the shell purges it. Throws when the library cannot be opened.
class LibraryService : public shell::Library {
 public:
  explicit LibraryService(const QString& root);
  ~LibraryService() override;
  int purgeExpired(int days, const QDateTime& now) override;
  orvixel::Library& library() const { return *library_; }

 private:
  std::unique_ptr<orvixel::Library> library_;
};

// The shared desktop cover, for the shell's desktop-icons toggle.
class CoverService : public shell::DesktopCover {
 public:
  void showDesktopCover(bool force) override;
  void hideDesktopCover() override;
};

// The capture controller over the engine and the library; `permissionWindow` opens the
// screen-access window; `gif` makes the GIFs of "Export GIF" (the unavailable stand-in when
// empty); `panels` are the recording subsystem's area border and countdown (without them the
// scrolling capture and the self-timer are unavailable); `uploads` hands captures to the cloud
// and `editor` opens the editor windows (the unavailable stand-ins when empty).
std::unique_ptr<CaptureController> makeCaptureController(
    orvixel::CaptureEngine& engine, orvixel::Library& library,
    std::function<void()> permissionWindow, std::unique_ptr<GifEncoder> gif = {},
    std::unique_ptr<RecordingPanels> panels = {}, std::unique_ptr<CaptureUploads> uploads = {},
    std::unique_ptr<CaptureEditor> editor = {});

// Text recognition as the shell warms it up at launch.
class TextRecognitionService : public shell::TextRecognition {
 public:
  void warmUpOCR() override;
};

// The History window's content over the controller's library and actions. Showing it switches
// `taskbar` to regular; `purge` runs after the retention picker changed.
shell::ViewFactory makeHistoryViewFactory(CaptureController& capture, Taskbar& taskbar,
                                          std::function<void()> purge);

}  // namespace orvixel
