#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/library/CaptureRecord.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace orvixel {

class Taskbar;

// The questions an editor window asks: the one modal alert, and the save and open sheets, which
// answer through `done` once the user has chosen (none: cancelled). The program uses Qt's
// dialogs; tests script the answers. Main thread.
class EditorPrompts {
 public:
  using Chosen = std::function<void(std::optional<QString> path)>;

  virtual ~EditorPrompts() = default;
  virtual void alert(const QString& message, const QString& informative) = 0;
  // A save sheet on `window` starting in `folder` and proposing `name`; any name may be typed.
  virtual void saveSheet(QWidget* window, const QString& folder, const QString& name,
                         Chosen done) = 0;
  // An open sheet on `window` for one image file.
  virtual void openImageSheet(QWidget* window, Chosen done) = 0;
};

// Window-modal QFileDialogs and a QMessageBox.
class SystemEditorPrompts : public EditorPrompts {
 public:
  void alert(const QString& message, const QString& informative) override;
  void saveSheet(QWidget* window, const QString& folder, const QString& name, Chosen done) override;
  void openImageSheet(QWidget* window, Chosen done) override;
};

// What the editor windows use of the rest of the program, reached through the capture controller
// there. An empty hook does nothing (an empty area capture answers no image).
struct EditorNeighbours {
  using AreaImage = std::optional<std::pair<QImage, double>>;

  // The user selects an area on screen; its pixels and their scale, or none.
  std::function<QCoro::Task<AreaImage>()> captureAreaImage;
  // Starts an upload and returns at once; the callbacks come on the main thread.
  std::function<void(const CaptureRecord& record, UploadCallbacks callbacks)> uploadCapture;
  // Reloads the Quick Access card that shows this capture, when there is one.
  std::function<void(const CaptureRecord& record)> refreshThumbnail;
  // Hides the program from the taskbar unless another window keeps it there.
  std::function<void()> updateDockIconPolicy;
  // The system prompts when null.
  std::shared_ptr<EditorPrompts> prompts;
  // The taskbar presence the windows switch and are activated through; the desktop's when null.
  Taskbar* taskbar = nullptr;
};

// The prompts the neighbours name, else the system's.
EditorPrompts& promptsOf(const EditorNeighbours& neighbours);

}  // namespace orvixel
