#pragma once

#include "Orvixel/editor-window/EditorNeighbours.h"
#include "Orvixel/editor-window/EditorWindow.h"
#include "Orvixel/editor-window/ToolbarRowHost.h"
#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/library/CaptureRecord.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class QMenu;
class QMimeData;

namespace orvixel {

class EditorModel;
class Library;

// A capture's picture and document as an editor opens them.
struct LoadedCapture {
  EditorDocument doc;
  QImage image;
  // Said in the status line once the window shows (a document that could not be read).
  std::optional<QString> status;
};

// Reads the capture to edit: the unannotated id.orig.png when it exists, else the capture file,
// at the scale its resolution gives (whole dots per inch ÷ 72, at least 1), and the document
// stored beside it when there is an unannotated image. A stored document that cannot be read is
// moved aside to id.json.bad, so nothing saved later overwrites it. Throws Error when the picture
// cannot be read.
LoadedCapture loadCapture(const Library& library, const CaptureRecord& record);

// The editor window's content size for a canvas of `canvas` points on a screen whose usable area
// is `visible`: the canvas at 100 % or scaled down into 85 % of the area with 96 points for the
// bars, never narrower than `minimumWidth` nor lower than 360 + 96.
QSizeF editorContentSize(const QRectF& visible, const QSizeF& canvas, double minimumWidth);

// "Uploading n%" for a reported fraction, cut to a whole percent (0.29 reads 29).
QString uploadProgressText(double fraction);

// One editor window over one capture of the library, with its model, its commit of the edits
// into the library and the actions of its toolbar and bottom bar. The process keeps at most one
// per capture, from a successful openEditor until its window closes. Main thread only.
class EditorController final : public QObject, public ToolbarRowHost {
  Q_OBJECT

 public:
  // Opens the capture's editor, or brings its open window forward. Failures are shown (the
  // alert "Couldn't open the capture").
  static void openEditor(const CaptureRecord& record, const Library& library);
  // The controller open on a capture, or null.
  static EditorController* find(const QString& captureId);
  static int openCount();
  // Keeps the windows above others (`annOnTop`) and the program in the taskbar (`annDockIcon`).
  static void applyWindowPrefs();
  // What the windows use of the rest of the program; set once by whoever provides the editor.
  static void setNeighbours(EditorNeighbours neighbours);
  static const EditorNeighbours& neighbours();

  // Loads the capture and builds the model; makes no window. Throws Error.
  EditorController(const CaptureRecord& record, const Library& library);
  ~EditorController() override;

  EditorModel& model() const { return *model_; }
  const CaptureRecord& record() const { return record_; }
  const Library& library() const { return library_; }
  EditorWindow* window() const { return window_; }

  void showWindow();
  // The tool row at its widest (measured over every tool) beside the two buttons, at least 820.
  double minimumContentWidth();
  // Writes the edits through the library when the document changed or was never written; the
  // current record, or none when nothing could be written.
  std::optional<CaptureRecord> commitEdits();

  void saveAsClicked();
  void doneClicked();
  // The window is closing: a changed document is written, then the registry forgets this editor.
  void windowWillClose();

  // ---- Actions
  void copy();
  void save();
  void saveAs();
  void share();
  void upload();
  // The committed capture file, or none.
  std::optional<QString> captureFilePath();
  // Drags the committed capture file out of `source`, offering a copy only.
  void dragOut(QWidget* source);
  // The tool row's: hiding the window, then letting the user select an area on screen, which is
  // added as a picture; adding an image file as a picture.
  void hideWindow() override;
  QCoro::Task<> addScreenshot() override;
  void chooseImageFile() override;
  // The share menu of this desktop for `file`: open with the default application, show in the
  // file manager, copy the file.
  QMenu* makeShareMenu(const QString& file, QWidget* parent) const;
  // The data a drag of `file` carries: the file's URL.
  static std::unique_ptr<QMimeData> dragData(const QString& file);
  // PNG bytes of `image` at 72 × scale dots per inch; empty when encoding fails.
  static QByteArray pngData(const QImage& image, double scale);

 private:
  // The same, bringing `shown` forward when the program has to be activated.
  static void applyWindowPrefs(QWidget* shown);
  void addPicture(const QImage& image, double scale);
  void addImageFile(const QString& path);
  void finishSaveAs(const QString& chosen);
  EditorPrompts& prompts() const;
  void bringForward();

  std::unique_ptr<EditorModel> model_;
  const Library& library_;
  CaptureRecord record_;
  QPointer<EditorWindow> window_;
  std::optional<QString> pendingStatus_;
};

}  // namespace orvixel
