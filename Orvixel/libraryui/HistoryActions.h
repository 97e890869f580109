#pragma once

#include "Orvixel/library/CaptureRecord.h"

#include <QString>

#include <functional>

namespace orvixel {

class LibraryAccess;
class QuickAccessController;
class Taskbar;

// What the History window reaches outside itself. The shell fills it from the service container
// (library, capture controller, editor); any hook left empty makes its item do nothing.
struct HistoryContext {
  LibraryAccess* library = nullptr;
  // The Quick Access controller, whose card of a deleted capture closes too.
  QuickAccessController* quick = nullptr;
  // The capture file to the clipboard in the form `clipboardMode` names.
  std::function<void(const QString& filePath)> copyFile;
  // Uploads the capture (with no callbacks of its own).
  std::function<void(const CaptureRecord&)> upload;
  std::function<void(const CaptureRecord&)> makeGIF;
  // Opens an image capture in the editor.
  std::function<void(const CaptureRecord&)> openEditor;
  // Opens a file with its default application; the desktop opener when empty.
  std::function<void(const QString& filePath)> openFile;
  // The library purge, run after the retention picker changed.
  std::function<void()> purge;
  // The program's taskbar presence, switched to regular when the window shows; none leaves it
  // alone.
  Taskbar* taskbar = nullptr;
};

}  // namespace orvixel
