/*
 * Runs the life of each open editor, from loading the capture to the last save. openEditor finds a
 * controller by capture id or builds one, whose constructor loads the picture and its document
 * into the model; showWindow then sizes and shows the window. Edits stay in the model until
 * commitEdits renders them and writes them to the library, and windowWillClose makes the final
 * commit, drops the table entry and schedules the deletion. The table of open editors and the
 * installed neighbours are shared by all controllers.
 */
#include "Orvixel/editor-window/EditorController.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/core/WholeNumber.h"
#include "Orvixel/editor-window/EditorWindow.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/EditedCapture.h"
#include "Orvixel/editor/EditorJson.h"
#include "Orvixel/editor/EditorLog.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/imageio/PngDecoder.h"
#include "platform/ui/TaskbarPresence.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

constexpr double kScreenShare = 0.85;
constexpr double kBarsHeight = 96;
constexpr double kLowestCanvas = 360;
constexpr double kNarrowestContent = 820;

// Owns the open controllers; an entry goes when its window closes.
QHash<QString, EditorController*>& editors() {
  static QHash<QString, EditorController*> table;
  return table;
}

EditorNeighbours& installedNeighbours() {
  static EditorNeighbours neighbours;
  return neighbours;
}

// An installed taskbar takes precedence; otherwise the shared instance is used.
Taskbar& taskbarOf(const EditorNeighbours& neighbours) {
  return neighbours.taskbar ? *neighbours.taskbar : TaskbarPresence::instance();
}

QString sidecarPath(const Library& library, const CaptureRecord& record, const char* suffix) {
  return QDir(library.captures()).filePath(record.id + QLatin1String(suffix));
}

// The unreadable document goes where no save reaches it; an older one there is replaced.
void keepAside(const QString& document) {
  const QString aside = document + QStringLiteral(".bad");
  // QFile::rename doesn't overwrite, so an older copy has to go first. If the rename fails, a
  // plain copy is tried, which leaves the document in place as well.
  QFile::remove(aside);
  if (QFile::rename(document, aside)) return;
  if (!QFile::copy(document, aside))
    editorLog().error(
        QStringLiteral("couldn't keep the unreadable document %1 aside").arg(document));
}

}  // namespace

// The base picture is the ".orig.png" when there is one, because the capture file already has the
// annotations drawn in and they would be drawn twice. A picture that can't be decoded throws; an
// unreadable document only sets a status, and the picture opens without annotations.
LoadedCapture loadCapture(const Library& library, const CaptureRecord& record) {
  const QString original = sidecarPath(library, record, ".orig.png");
  const bool hasOriginal = QFileInfo::exists(original);
  const QString path = hasOriginal ? original : library.captureFilePath(record);
  DecodedImage read = decodeImageFile(path);
  LoadedCapture loaded;
  loaded.image = std::move(read.image);
  if (loaded.image.isNull())
    throw Error(QStringLiteral("The file “%1” couldn't be opened: %2.")
                    .arg(QFileInfo(path).fileName(), read.error));
  // Resolutions are stored per metre: 144 dpi reads back as 143.99 unless rounded first.
  const std::optional<int> dpi = storedHorizontalDpi(path);
  loaded.doc.version = 1;
  loaded.doc.baseImageFile = QFileInfo(path).fileName();
  loaded.doc.pixelSize = QSizeF(loaded.image.size());
  // 72 dpi is scale 1, so 144 dpi gives 2. Lower or absent resolutions give 1.
  loaded.doc.scale = dpi ? std::max(1.0, *dpi / 72.0) : 1.0;
  // Without an original the capture file itself is the base, so no saved document is looked for.
  if (!hasOriginal) return loaded;
  const QString document = sidecarPath(library, record, ".json");
  QFile file(document);
  if (!file.exists()) return loaded;
  try {
    if (!file.open(QIODevice::ReadOnly)) throw Error(file.errorString());
    // If parsing throws, the assignment doesn't happen and the defaults filled in above remain in
    // use.
    loaded.doc = documentFromJson(file.readAll());
  } catch (const std::exception& failure) {
    // Closed before it is moved, as some platforms refuse to rename an open file.
    file.close();
    editorLog().error(QStringLiteral("the document of %1 can't be read: %2")
                          .arg(record.id, describeError(failure)));
    keepAside(document);
    loaded.status = QStringLiteral("The saved annotations couldn't be read; they were kept aside.");
  }
  return loaded;
}

// Shrinks the canvas to fit, never enlarging it, then applies the minimums, which may exceed the
// screen share. On a 1920 × 1080 area a 2000 × 1000 canvas has 1632 × 822 to fit in, so fit is
// 0.816 and the content is 1632 × 912 with the bars. A 400 × 200 canvas with a minimum width of
// 820 gives 820 × 456.
QSizeF editorContentSize(const QRectF& visible, const QSizeF& canvas, double minimumWidth) {
  const double w = canvas.width(), h = canvas.height();
  const double maxW = visible.width() * kScreenShare;
  const double maxH = visible.height() * kScreenShare - kBarsHeight;
  const double fit = std::min({1.0, maxW / std::max(w, 1.0), maxH / std::max(h, 1.0)});
  return {std::max(w * fit, minimumWidth), std::max(kLowestCanvas, h * fit) + kBarsHeight};
}

QString uploadProgressText(double fraction) {
  // 0.29 × 100 is 28.999…, which still reads 29.
  return QStringLiteral("Uploading %1%").arg(wholePart(fraction * 100));
}

// ---- Registry ---------------------------------------------------------------------------------

void EditorController::openEditor(const CaptureRecord& record, const Library& library) {
  // One editor per capture: a second one would hold its own model and write to the same files.
  if (EditorController* open = find(record.id)) {
    open->bringForward();
    return;
  }
  std::unique_ptr<EditorController> controller;
  try {
    // A throw from loading the capture ends here, before anything is registered or counted as
    // opened.
    controller = std::make_unique<EditorController>(record, library);
  } catch (const std::exception& failure) {
    promptsOf(neighbours())
        .alert(QStringLiteral("Couldn't open the capture"), describeError(failure));
    return;
  }
  Usage::record(UsageEvent::editorOpen);
  EditorController* opened = controller.release();
  // Registered before it is shown, because showWindow calls applyWindowPrefs, which reaches
  // windows through this table.
  editors().insert(record.id, opened);
  opened->showWindow();
}

EditorController* EditorController::find(const QString& captureId) {
  return editors().value(captureId, nullptr);
}

int EditorController::openCount() {
  return int(editors().size());
}

void EditorController::applyWindowPrefs() {
  applyWindowPrefs(nullptr);
}

// Updates every open editor window, then the program's taskbar policy. `shown` is the window
// preferred for activation; with null, one of the open windows is taken.
void EditorController::applyWindowPrefs(QWidget* shown) {
  QWidget* anyWindow = nullptr;
  for (EditorController* controller : editors()) {
    if (!controller->window_) continue;
    anyWindow = controller->window_;
    controller->window_->setKeptOnTop(defaults().boolValue(key::annOnTop));
  }
  // With no editor window, or with the preference off, the editors have no claim on the policy and
  // the neighbour decides it.
  if (!anyWindow || !defaults().boolValue(key::annDockIcon)) {
    if (neighbours().updateDockIconPolicy) neighbours().updateDockIconPolicy();
    return;
  }
  Taskbar& taskbar = taskbarOf(neighbours());
  taskbar.setPolicy(ActivationPolicy::Regular);
  // Activating the program: while one of its windows has the focus (Settings, say) it is active
  // already and that window keeps it; otherwise an editor window is brought forward for it.
  if (!QApplication::activeWindow()) taskbar.activate(shown ? shown : anyWindow);
}

void EditorController::setNeighbours(EditorNeighbours neighbours) {
  installedNeighbours() = std::move(neighbours);
}

const EditorNeighbours& EditorController::neighbours() {
  return installedNeighbours();
}

EditorPrompts& EditorController::prompts() const {
  return promptsOf(neighbours());
}

// ---- One editor -------------------------------------------------------------------------------

EditorController::EditorController(const CaptureRecord& record, const Library& library)
    : library_(library), record_(record) {
  LoadedCapture loaded = loadCapture(library, record);
  model_ = std::make_unique<EditorModel>(loaded.doc, loaded.image, record.id);
  if (loaded.status) model_->setStatus(loaded.status);
}

EditorController::~EditorController() {
  delete window_.data();
}

void EditorController::showWindow() {
  const QScreen* screen = screenUnderMouse();
  const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
  const EditorDocument& doc = model_->doc();
  const QRectF canvas = backdropCanvasRect(doc, model_->base(), model_->effects(), true).canvas;
  const double minimumWidth = minimumContentWidth();
  // The canvas is in document pixels, the window in screen units: 2880 pixels at scale 2 count as
  // 1440.
  const QSizeF content = editorContentSize(visible, canvas.size() / doc.scale, minimumWidth);
  window_ = new EditorWindow(*this, minimumWidth);
  window_->resize(int(std::ceil(content.width())), int(std::ceil(content.height())));
  const QRect frame(QPoint(0, 0), window_->size());
  // A rectangle at the origin has its centre at the offset to subtract, which leaves the top-left
  // corner that centres the window.
  window_->move(visible.center().toPoint() - frame.center());
  window_->show();
  applyWindowPrefs(window_);
  bringForward();
}

double EditorController::minimumContentWidth() {
  // The tool row is as wide as the current tool makes it: the widest variant counts, measured
  // on a scratch model so that this editor's own state stays as it is. One row follows the
  // scratch model through every tool, which is the same as a row made for each.
  EditorModel scratch(model_->doc(), model_->base(), model_->recordID());
  const std::unique_ptr<QWidget> row(makeToolsRow(scratch, *this));
  int widest = 0;
  for (Tool tool : allTools()) {
    scratch.setTool(tool);
    widest = std::max(widest, row->sizeHint().width());
  }
  const QPushButton saveAs(QStringLiteral("Save as…"));
  const QPushButton done(QStringLiteral("Done"));
  const double needed = widest + saveAs.sizeHint().width() + 8 + done.sizeHint().width() + 120;
  return std::max(kNarrowestContent, std::ceil(needed));
}

// Returns the record whose files match the document, or nothing when rendering or saving failed.
// After a failure record_ and the saved document are unchanged, so the next call tries again.
std::optional<CaptureRecord> EditorController::commitEdits() {
  // Must come before the document is copied, or text still being typed would be left out.
  if (model_->onEndTextEditing) model_->onEndTextEditing();
  const EditorDocument doc = model_->doc();
  // An unchanged document is skipped only once the original exists beside the capture; until then
  // even an untouched capture goes through the save.
  if (doc == model_->savedDoc() && QFileInfo::exists(sidecarPath(library_, record_, ".orig.png")))
    return record_;
  const std::optional<QImage> image = renderToImage(doc, model_->base(), model_->effects());
  if (!image) return std::nullopt;
  try {
    record_ = saveEditedCapture(library_, record_, *image, doc);
  } catch (const std::exception& failure) {
    model_->setStatus(QStringLiteral("Couldn't save: ") + describeError(failure));
    return std::nullopt;
  }
  // Marked as saved only after the write succeeded, and with the very copy that was rendered.
  model_->setSavedDoc(doc);
  if (neighbours().refreshThumbnail) neighbours().refreshThumbnail(record_);
  return record_;
}

// Ignored during text editing, since the commit in saveAs would end it.
void EditorController::saveAsClicked() {
  if (model_->isEditingText()) return;
  saveAs();
}

void EditorController::doneClicked() {
  commitEdits();
  if (window_) window_->close();
}

void EditorController::windowWillClose() {
  // Text still being typed belongs to the document before it is compared with the saved one.
  if (model_->onEndTextEditing) model_->onEndTextEditing();
  // Compares documents only, so closing an untouched capture writes nothing, and after a
  // successful commit from doneClicked there is no second save.
  if (!(model_->doc() == model_->savedDoc())) commitEdits();
  // The entry was made under the id at opening, so record_ must keep that id through every commit.
  editors().remove(record_.id);
  // Deferred to the event loop, because the destructor deletes the window, which may still be in
  // the middle of closing.
  deleteLater();
}

void EditorController::bringForward() {
  if (!window_) return;
  // hideWindow may have hidden the window, as when a screenshot is added, and raising alone
  // wouldn't show it again.
  window_->show();
  window_->raise();
  taskbarOf(neighbours()).activate(window_);
}

}  // namespace orvixel
