#pragma once

#include "Orvixel/core/Subsystems.h"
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
  void runAction(CaptureAction action, const CaptureRecord& record, const Card& card);

  Library& library_;
  CapturePrompts& prompts_;
  CaptureEditor& editor_;
  CaptureActions& actions_;
  TextCapture& text_;
};

}  // namespace orvixel
