#pragma once

#include "Orvixel/libraryui/OverlayItem.h"

#include <QPixmap>
#include <QPoint>
#include <QSizeF>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace orvixel {

class QuickAccessController;

// A fresh copy of `captureFile` named `exportName` plus the file's extension, in its own
// "Drag/<UUID>" folder of the private transient folder (0700, file 0600), so the receiver gets a
// readable name and never the library file itself. Returns the library file's own path when the
// copy cannot be made. Never fails.
QString dragFileCopy(const QString& captureFile, const QString& exportName);

// The picture under the pointer during a drag: 160 points wide and as high as the thumbnail's
// aspect ratio asks, or 100 high for a thumbnail without width.
QSizeF dragImageSize(const QSizeF& thumbnailSize);

// The one drag under way: it offers a copy outside the program and nothing inside it, and
// reports when the drag ended whether a receiver took the file.
class CardDragSource {
 public:
  explicit CardDragSource(std::function<void(bool accepted)> ended) : ended_(std::move(ended)) {}
  // Offered operations: copy for other programs, none for our own windows.
  static Qt::DropActions operationMask(bool destinationInsideProgram);
  // Calls `ended` with whether the drag ended with an operation, then clears the current source.
  void dragEnded(Qt::DropAction action);

  static CardDragSource* current();

 private:
  std::function<void(bool)> ended_;
};

// Runs the drag (QDrag::exec by default), taking ownership of `data`, and returns the operation
// the receiver chose.
using DragRunner = std::function<Qt::DropAction(QWidget* source, QMimeData* data,
                                                const QPixmap& image, QPoint hotSpot)>;
void setDragRunner(DragRunner runner);
// The runner in use unless replaced: a real QDrag of the platform.
DragRunner platformDragRunner();
// The modifier keys at the moment the drag ends (the held Alt key keeps the card).
using ModifierSource = std::function<Qt::KeyboardModifiers()>;
void setDragModifierSource(ModifierSource source);

// Starts dragging the card's capture from `view` with the pointer at `pointer` (in the view's
// coordinates). Does nothing while the card is already being dragged or has no record yet.
void startCardDrag(const Card& card, QuickAccessController* quick, QWidget* view, QPoint pointer);

// After the drag: an accepted drop closes the card when `closeAfterDrag` is on and Alt is not
// held; otherwise the card shows again.
void finishCardDrag(bool accepted, QuickAccessController* quick, const Card& card);

}  // namespace orvixel
