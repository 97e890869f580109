#pragma once

#include "Orvixel/core/Subsystems.h"
#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/library/CaptureRecord.h"
#include "Orvixel/libraryui/OverlayItem.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <optional>

namespace orvixel {

class CaptureActions;
class CaptureEditor;
class CapturePrompts;
class Library;
class TextCapture;

// What inline annotation hands to the delivery when the capture goes on to the editor with its
// annotations: the document and the picture rendered from it.
struct InlineEdit {
  EditorDocument document;
  QImage rendered;
};

// The pipeline from a fresh image or a finished recording to a stored capture, its card and the
// after-capture switches (copy, save, upload, editor). Main thread.
class CaptureDelivery : public QObject {
  Q_OBJECT

 public:
  // The longest side of a card's picture.
  static constexpr int kCardPictureSide = 640;

  CaptureDelivery(Library& library, CapturePrompts& prompts, CaptureEditor& editor,
                  CaptureActions& actions, TextCapture& text, QObject* parent = nullptr);

  // Sound, decorations, card, storing, name, then the action. Never throws.
  QCoro::Task<> deliverCapture(QImage image, StartInstant start, CaptureAction action,
                               double scale);
  // The same for an unannotated image with its inline document: no decorations, the card shows
  // the rendered picture, and the capture is stored as an edit of the image.
  QCoro::Task<> deliverCapture(QImage image, StartInstant start, CaptureAction action, double scale,
                               std::optional<InlineEdit> edited);
  // The after-recording switches for a stored recording.
  void deliverRecording(const CaptureRecord& record, const std::optional<QImage>& poster);
  // The name prompt: the trimmed text cut at 200 characters; the current name for an empty
  // text; none when cancelled.
  std::optional<QString> promptForName(const QString& title, const QString& message,
                                       const QString& currentName, const QString& confirm);
  static QString finishedName(const QString& typed, const QString& currentName);

  // A new card showing `picture`, counting down to its automatic close.
  Card showCard(const QImage& picture);
  // What a card shows when there is no picture.
  static QImage placeholderPicture();

 private:
  static QImage cardPicture(const QImage& image);
  // Keeps the image unannotated beside the capture and rewrites it from the rendered picture,
  // off the main thread; throws what the library throws.
  QCoro::Task<CaptureRecord> storeEdit(const CaptureRecord* record, const InlineEdit* edited);
  void runAction(CaptureAction action, const CaptureRecord& record, const Card& card);

  Library& library_;
  CapturePrompts& prompts_;
  CaptureEditor& editor_;
  CaptureActions& actions_;
  TextCapture& text_;
};

}  // namespace orvixel
