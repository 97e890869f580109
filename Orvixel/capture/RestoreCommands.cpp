// Commands on captures already stored and on images from outside: bring the newest back as a
// card, open captures and images in the editor, save every card.
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Thumbnail.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>

namespace orvixel {
namespace {

std::optional<CaptureRecord> latestOf(const Library& library, std::optional<QString> kind) {
  try {
    return library.store().latest(kind);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable history reads as an empty one
  }
}

}  // namespace

void CaptureController::restoreLast() {
  const std::optional<CaptureRecord> record = latestOf(library_, std::nullopt);
  if (!record) {
    prompts_->toast(QStringLiteral("No captures yet"), std::nullopt, 2.5);
    return;
  }
  if (quick_->model().cardForCapture(record->id)) return;
  const QString picturePath = record->isMovie()
                                  ? QDir(library_.captures()).filePath(record->id + ".poster.jpg")
                                  : library_.captureFilePath(*record);
  QImage picture = makeThumbnail(picturePath, kCardPictureSide);
  if (picture.isNull()) picture = placeholderPicture();
  picture.setDevicePixelRatio(1);
  const Card card = showCard(picture);
  card->setRecord(*record);
}

void CaptureController::annotateLast() {
  const std::optional<CaptureRecord> record = latestOf(library_, QStringLiteral("image"));
  if (!record) {
    prompts_->toast(QStringLiteral("No screenshots yet"), std::nullopt, 2.5);
    return;
  }
  editor_->openEditor(*record, library_);
}

void CaptureController::annotateFile() {
  const std::optional<QString> path =
      prompts_->openImagePanel(QStringLiteral("Choose an image to annotate"));
  if (!path || path->isEmpty()) return;
  QImageReader reader(*path);
  const QImage image = reader.read();
  if (image.isNull()) {
    prompts_->toast(QStringLiteral("Couldn't open the image"), QFileInfo(*path).fileName(), 2.5);
    return;
  }
  annotateImage(image);
}

void CaptureController::annotateClipboard() {
  const QMimeData* data = clipboard().current();
  QImage image;
  if (data && data->hasImage()) image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) {
    prompts_->toast(QStringLiteral("No image on the clipboard"), std::nullopt, 2.5);
    return;
  }
  annotateImage(image);
}

void CaptureController::annotateImage(const QImage& image) {
  CaptureRecord record;
  try {
    record = library_.saveImageCapture(image, imageFormatIsJPEG(), 1);
  } catch (const std::exception& error) {
    prompts_->alert(QStringLiteral("Couldn't open the image"), describeError(error));
    return;
  }
  editor_->openEditor(record, library_);
}

void CaptureController::saveAllCards() {
  const QList<Card> cards = quick_->model().items();
  for (const Card& card : cards)
    if (card->record()) saveCard(card, SaveMode::folder);
}

}  // namespace orvixel
