/*
 * Hands a card's capture to another program by drag and drop. startCardDrag makes a named copy of
 * the file, builds the payload and the picture, marks the card as dragging and calls the installed
 * runner, whose platform form blocks until the drop. The result goes through
 * CardDragSource::dragEnded to finishCardDrag, which either dismisses the card or clears its
 * dragging flag. The runner and the modifier source are shared by the whole process and
 * replaceable, and gCurrent is set only while a drag runs.
 */
#include "Orvixel/libraryui/CardDrag.h"

#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/QuickAccessSettings.h"
#include "platform/core/TransientDir.h"

#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace orvixel {
namespace {

CardDragSource* gCurrent = nullptr;

// Returned by reference so that setDragRunner can assign to the one shared instance.
DragRunner& dragRunner() {
  static DragRunner runner = platformDragRunner();
  return runner;
}

ModifierSource& modifierSource() {
  static ModifierSource source = [] { return QGuiApplication::queryKeyboardModifiers(); };
  return source;
}

// Sizes are worked out in logical points and multiplied by the view's ratio only for the pixel
// buffer: a 640x400 thumbnail at ratio 2 is 320x200 points, shrinks to 160x100, and takes 320x200
// pixels on a view of ratio 2.
QPixmap dragPixmap(const QImage& thumbnail, QWidget* view) {
  const QSizeF size = dragImageSize(QSizeF(thumbnail.size()) / thumbnail.devicePixelRatio());
  const qreal dpr = view ? view->devicePixelRatioF() : 1.0;
  QPixmap pixmap((size * dpr).toSize());
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), size), thumbnail);
  return pixmap;
}

}  // namespace

// A new UUID folder for each call keeps drags with the same export name apart, as QFile::copy
// refuses to overwrite an existing file.
QString dragFileCopy(const QString& captureFile, const QString& exportName) {
  const QString folder = transientSubdir(
      QStringLiteral("Drag/") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  if (folder.isEmpty()) return captureFile;
  const QString suffix = QFileInfo(captureFile).suffix();
  const QString copy = folder + '/' + exportName + (suffix.isEmpty() ? QString() : '.' + suffix);
  // The export name is one path component; a name that would leave the folder is refused.
  if (QFileInfo(copy).absolutePath() != QFileInfo(folder).absoluteFilePath()) return captureFile;
  if (!QFile::copy(captureFile, copy)) return captureFile;
  restrictToOwner(copy);
  return copy;
}

QSizeF dragImageSize(const QSizeF& thumbnailSize) {
  constexpr double kWidth = 160;
  if (thumbnailSize.width() <= 0) return {kWidth, 100};
  return {kWidth, thumbnailSize.height() * kWidth / thumbnailSize.width()};
}

Qt::DropActions CardDragSource::operationMask(bool destinationInsideProgram) {
  return destinationInsideProgram ? Qt::IgnoreAction : Qt::CopyAction;
}

// gCurrent is cleared before the callback runs, so code reached from the callback already sees no
// drag under way.
void CardDragSource::dragEnded(Qt::DropAction action) {
  auto ended = std::move(ended_);
  if (gCurrent == this) gCurrent = nullptr;
  if (ended) ended(action != Qt::IgnoreAction);
}

CardDragSource* CardDragSource::current() {
  return gCurrent;
}

void setDragRunner(DragRunner runner) {
  dragRunner() = std::move(runner);
}

DragRunner platformDragRunner() {
  return [](QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotSpot) {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->setPixmap(image);
    drag->setHotSpot(hotSpot);
    // Qt runs the drag in its own loop until the drop; only copy is offered, and none of our
    // windows accepts drops, so a drop on them ends with no operation.
    return drag->exec(CardDragSource::operationMask(false));
  };
}

void setDragModifierSource(ModifierSource source) {
  modifierSource() = std::move(source);
}

void startCardDrag(const Card& card, QuickAccessController* quick, QWidget* view, QPoint pointer) {
  if (card->dragging() || !card->record() || !view || !quick || !quick->library()) return;
  const LibraryAccess& library = *quick->library();
  const CaptureRecord record = *card->record();
  const QString file = dragFileCopy(library.capturePath(record), library.exportName(record));

  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(file)});
  const QPixmap image = dragPixmap(card->thumbnail(), view);
  const QSizeF size = image.deviceIndependentSize();
  // Half of the fixed 160-point width, so the pointer holds the picture at its centre.
  const QPoint hotSpot(80, int(size.height() / 2));
  Q_UNUSED(pointer);

  // Set before the runner starts: its event loop can deliver another drag request, which the guard
  // at the top rejects by this flag.
  card->setDragging(true);
  card->setHovering(false);
  // The controller may be destroyed while the drag's event loop runs; the QPointer then turns
  // null, which finishCardDrag accepts.
  QPointer<QuickAccessController> holder(quick);
  auto source = std::make_unique<CardDragSource>(
      [holder, card](bool accepted) { finishCardDrag(accepted, holder, card); });
  gCurrent = source.get();
  const Qt::DropAction action = dragRunner()(view, data, image, hotSpot);
  source->dragEnded(action);
}

// Alt is read after the drop, so pressing or releasing it during the drag still counts. Without a
// controller the card is kept, even after an accepted drop.
void finishCardDrag(bool accepted, QuickAccessController* quick, const Card& card) {
  const bool altHeld = modifierSource()() & Qt::AltModifier;
  if (accepted && quickaccess::closeAfterDrag() && quick && !altHeld) {
    quick->dismiss(card);
    return;
  }
  card->setDragging(false);
}

}  // namespace orvixel
