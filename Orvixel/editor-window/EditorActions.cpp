// The things done with the capture besides drawing: copy, save, save as, share, upload, drag out,
// and adding a screenshot or an image file as a picture. Whatever hands the capture file out
// commits the edits first, and stops when nothing could be committed (the commit has said why).
#include "Orvixel/editor-window/EditorController.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor-window/EditorWindow.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"
#include "platform/imageio/PngEncoder.h"
#include "platform/session/DesktopOpener.h"

#include <algorithm>

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace orvixel {
namespace {

QString saveFolder() {
  return defaults().stringValue(key::saveFolder);
}

QString couldNotSave(const std::exception& failure) {
  return QStringLiteral("Couldn't save: ") + describeError(failure);
}

}  // namespace

QByteArray EditorController::pngData(const QImage& image, double scale) {
  return encodePng(image, 72 * scale);
}

std::unique_ptr<QMimeData> EditorController::dragData(const QString& file) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(file)});
  return data;
}

std::optional<QString> EditorController::captureFilePath() {
  const std::optional<CaptureRecord> committed = commitEdits();
  if (!committed) return std::nullopt;
  return library_.captureFilePath(*committed);
}

void EditorController::copy() {
  if (model_->onEndTextEditing) model_->onEndTextEditing();
  const std::optional<QImage> image =
      renderToImage(model_->doc(), model_->base(), model_->effects());
  if (!image) return;
  const QByteArray png = pngData(*image, model_->doc().scale);
  if (png.isEmpty()) return;
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/png"), png);
  if (!clipboard().write(std::move(data))) return;
  model_->setStatus(QStringLiteral("Copied"));
}

void EditorController::save() {
  const std::optional<CaptureRecord> committed = commitEdits();
  if (!committed) return;
  try {
    const QString saved = library_.exportCapture(*committed, saveFolder());
    model_->setStatus(QStringLiteral("Saved to ") + QFileInfo(saved).absoluteDir().dirName());
  } catch (const std::exception& failure) {
    model_->setStatus(couldNotSave(failure));
  }
}

void EditorController::saveAs() {
  const std::optional<CaptureRecord> committed = commitEdits();
  if (!committed) return;
  const QString stamp = QLocale::c().toString(committed->createdAt.toLocalTime(),
                                              QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
  const QString name = QStringLiteral("Orvixel ") + stamp + QLatin1Char('.') +
                       QFileInfo(committed->fileName).suffix();
  QPointer<EditorController> self(this);
  prompts().saveSheet(window_, saveFolder(), name, [self](std::optional<QString> chosen) {
    if (self && chosen && !chosen->isEmpty()) self->finishSaveAs(*chosen);
  });
}

// The bytes are the capture file's own, whatever extension was typed. The capture's own file is
// already current after the commit; any other file is replaced only once the copy is complete.
// The files the library keeps beside the capture are refused: writing the annotated picture over
// the unannotated original would draw every annotation twice on the next edit.
void EditorController::finishSaveAs(const QString& chosen) {
  const QString source = library_.captureFilePath(record_);
  const QStringList kept = library_.sidecarFiles(record_);
  if (std::any_of(kept.begin(), kept.end(),
                  [&chosen](const QString& file) { return sameFile(chosen, file); })) {
    model_->setStatus(
        QStringLiteral("Couldn't save: the library keeps that file for this capture"));
    return;
  }
  try {
    if (!sameFile(chosen, source)) copyReplacing(source, chosen);
    model_->setStatus(QStringLiteral("Saved"));
  } catch (const std::exception& failure) {
    model_->setStatus(couldNotSave(failure));
  }
}

QMenu* EditorController::makeShareMenu(const QString& file, QWidget* parent) const {
  auto* menu = new QMenu(parent);
  menu->addAction(QStringLiteral("Open With Default App"),
                  [file] { DesktopOpener::openFile(file); });
  menu->addAction(QStringLiteral("Show in Folder"), [file] { DesktopOpener::revealFile(file); });
  menu->addAction(QStringLiteral("Copy File"), [file] { clipboard().write(dragData(file)); });
  return menu;
}

void EditorController::share() {
  const std::optional<QString> file = captureFilePath();
  if (!file || !window_) return;
  QMenu* menu = makeShareMenu(*file, window_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(window_->shareMenuPosition(menu->sizeHint()));
}

void EditorController::upload() {
  const std::optional<CaptureRecord> committed = commitEdits();
  if (!committed) return;
  model_->setStatus(QStringLiteral("Uploading…"));
  if (!neighbours().uploadCapture) return;
  QPointer<EditorController> self(this);
  UploadCallbacks callbacks;
  callbacks.onRecord = [self](const CaptureRecord& record) {
    if (self) self->record_ = record;
  };
  callbacks.onUploadProgress = [self](std::optional<double> fraction) {
    if (self && fraction) self->model_->setStatus(uploadProgressText(*fraction));
  };
  callbacks.onFinish = [self](bool failed) {
    if (!self) return;
    if (failed)
      self->model_->setStatus(QStringLiteral("Upload failed"));
    else
      self->model_->setStatus(std::nullopt);
  };
  callbacks.onLinkCopied = [self] {
    if (self) self->model_->setStatus(QStringLiteral("Link copied"));
  };
  neighbours().uploadCapture(*committed, std::move(callbacks));
}

void EditorController::dragOut(QWidget* source) {
  const std::optional<QString> file = captureFilePath();
  if (!file) return;
  // The file is the library's own: a receiver that moved it would leave the history row
  // pointing at nothing, so only a copy is offered.
  auto* drag = new QDrag(source);
  drag->setMimeData(dragData(*file).release());
  // Qt keeps the drag (and its data, which the receiver may still fetch) after exec returns,
  // and deletes it itself.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void EditorController::hideWindow() {
  if (window_) window_->hide();
}

QCoro::Task<> EditorController::addScreenshot() {
  QPointer<EditorController> self(this);
  EditorNeighbours::AreaImage shot;
  if (neighbours().captureAreaImage) shot = co_await neighbours().captureAreaImage();
  if (!self) co_return;
  bringForward();
  if (shot && !shot->first.isNull()) addPicture(shot->first, shot->second);
}

// A screenshot keeps the scale of the screen it came from.
void EditorController::addPicture(const QImage& image, double scale) {
  try {
    const QString name = saveImagePNG(image, editorFolders().attachments, scale);
    model_->addImageAnnotation(name, image.width(), image.height(), scale);
  } catch (const std::exception&) {
    // Adding pictures fails silently.
  }
}

void EditorController::chooseImageFile() {
  QPointer<EditorController> self(this);
  prompts().openImageSheet(window_, [self](std::optional<QString> chosen) {
    if (self && chosen && !chosen->isEmpty()) self->addImageFile(*chosen);
  });
}

// A file takes the document's scale. An undecodable copy stays in the folder, unused.
void EditorController::addImageFile(const QString& path) {
  QString name;
  try {
    name = importImageFile(path, editorFolders().attachments);
  } catch (const std::exception&) {
    return;
  }
  QImageReader reader(QDir(editorFolders().attachments).filePath(name));
  const QSize size = reader.read().size();
  if (size.isEmpty()) return;
  model_->addImageAnnotation(name, size.width(), size.height(), model_->doc().scale);
}

}  // namespace orvixel
