/*
 * Brings stored captures and outside images back into use. Records come from the library's store
 * and go either to a quick access card or to the editor. Images from a file or the clipboard are
 * first saved as captures by annotateImage, because the editor is opened on a record. Missing
 * input ends in a toast, a failed save in an alert.
 */
#include "Orvixel/capture/RestoreCommands.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Thumbnail.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/Error.h"
#include "platform/imageio/PngDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

namespace orvixel {
namespace {

// Without a kind, the newest capture of any kind is asked for.
std::optional<CaptureRecord> latestOf(const Library& library, std::optional<QString> kind) {
  try {
    return library.store().latest(kind);
  } catch (const std::exception&) {
    return std::nullopt;  // an unreadable history reads as an empty one
  }
}

}  // namespace

RestoreCommands::RestoreCommands(Library& library, CapturePrompts& prompts, CaptureEditor& editor,
                                 CaptureActions& actions, CaptureDelivery& delivery)
    : library_(library),
      prompts_(prompts),
      editor_(editor),
      actions_(actions),
      delivery_(delivery) {}

// Shows the newest capture as a card again. An unreadable history gives the same toast as an empty
// one, since latestOf hides the difference.
void RestoreCommands::restoreLast() {
  const std::optional<CaptureRecord> record = latestOf(library_, std::nullopt);
  if (!record) {
    prompts_.toast(QStringLiteral("No captures yet"), std::nullopt, 2.5);
    return;
  }
  // The capture already has a card, and a second one would duplicate it.
  if (actions_.quickAccess().model().cardForCapture(record->id)) return;
  // A movie cannot be decoded as a picture, so its poster image, named after the record's id, is
  // used.
  const QString picturePath = record->isMovie()
                                  ? QDir(library_.captures()).filePath(record->id + ".poster.jpg")
                                  : library_.captureFilePath(*record);
  QImage picture = makeThumbnail(picturePath, CaptureDelivery::kCardPictureSide);
  // A missing or damaged picture does not stop the card: the record still leads to the capture.
  if (picture.isNull()) picture = CaptureDelivery::placeholderPicture();
  // At ratio 1 the picture's logical size equals its pixel size.
  picture.setDevicePixelRatio(1);
  const Card card = delivery_.showCard(picture);
  // The record ties the card to the stored capture; saveAllCards passes over cards without one.
  card->setRecord(*record);
}

// Only images are asked for, so a newer movie is skipped in favour of the last screenshot.
void RestoreCommands::annotateLast() {
  const std::optional<CaptureRecord> record = latestOf(library_, QStringLiteral("image"));
  if (!record) {
    prompts_.toast(QStringLiteral("No screenshots yet"), std::nullopt, 2.5);
    return;
  }
  editor_.openEditor(*record, library_);
}

void RestoreCommands::annotateFile() {
  const std::optional<QString> path =
      prompts_.openImagePanel(QStringLiteral("Choose an image to annotate"));
  // Leaving the panel without a choice ends the command silently.
  if (!path || path->isEmpty()) return;
  const QImage image = decodeImageFile(*path).image;
  if (image.isNull()) {
    prompts_.toast(QStringLiteral("Couldn't open the image"), QFileInfo(*path).fileName(), 2.5);
    return;
  }
  annotateImage(image);
}

void RestoreCommands::annotateClipboard() {
  const QMimeData* data = clipboard().current();
  QImage image;
  if (data && data->hasImage()) image = qvariant_cast<QImage>(data->imageData());
  // One test covers both cases: no image offered, and image data that does not convert to a
  // QImage.
  if (image.isNull()) {
    prompts_.toast(QStringLiteral("No image on the clipboard"), std::nullopt, 2.5);
    return;
  }
  annotateImage(image);
}

void RestoreCommands::annotateImage(const QImage& image) {
  CaptureRecord record;
  try {
    record = library_.saveImageCapture(image, imageFormatIsJPEG(), 1);
  } catch (const std::exception& error) {
    // Without a record there is nothing to open, so the editor stays closed.
    prompts_.alert(QStringLiteral("Couldn't open the image"), describeError(error));
    return;
  }
  editor_.openEditor(record, library_);
}

void RestoreCommands::saveAllCards() {
  // The loop runs over its own list, so it does not depend on the model staying unchanged while
  // cards are saved.
  const QList<Card> cards = actions_.quickAccess().model().items();
  for (const Card& card : cards)
    if (card->record()) actions_.saveCard(card, SaveMode::folder);
}

}  // namespace orvixel
