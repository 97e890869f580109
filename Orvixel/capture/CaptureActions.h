#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "platform/core/TimerSource.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace orvixel {

class CaptureDevices;
class CapturePrompts;
class Library;
class LibraryAccess;
class QuickAccessController;

// Where a card's save goes: the save folder, the save panel, or as `saveButton` says (the held
// Alt key choosing the other one).
enum class SaveMode { folder = 0, panel = 1, setting = 2 };

// What the user can do with one stored capture: copy, save, export, upload, make a GIF, delete,
// open. Owns the Quick Access cards, which call these actions and show how they went. Main
// thread.
class CaptureActions : public QObject, public QuickAccessActions {
  Q_OBJECT

 public:
  struct Neighbours {
    Library& library;
    const LibraryAccess& access;
    CaptureDevices& devices;
    CapturePrompts& prompts;
    CaptureUploads& uploads;
    CaptureEditor& editor;
    GifEncoder& gif;
  };

  CaptureActions(Neighbours neighbours, std::shared_ptr<TimerSource> timers,
                 QObject* parent = nullptr);
  ~CaptureActions() override;

  QuickAccessController& quickAccess() const { return *quick_; }

  void copyCard(const Card& card) override;
  void saveCard(const Card& card) override { saveCard(card, SaveMode::setting); }
  void saveCard(const Card& card, SaveMode mode);
  void deleteCard(const Card& card) override;
  void openCard(const Card& card) override;
  void uploadCard(const Card& card) override;
  void copyCardLink(const Card& card) override;
  void makeGIF(const CaptureRecord& record) override;
  void saveToFolder(const CaptureRecord& record) override { exportToSaveFolder(record); }

  // The capture exported into the save folder (numbered, never replacing); its path, or none
  // after the alert "Couldn't save".
  std::optional<QString> exportToSaveFolder(const CaptureRecord& record);
  // The capture copied to a place chosen in the save panel, replacing a file there only once the
  // copy is complete; its path, or none.
  std::optional<QString> saveWithPanel(const CaptureRecord& record);
  // Hands the upload to the cloud; a card showing the capture mirrors its record, progress and
  // failure before each callback is passed on.
  void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks);
  // The capture file to the clipboard; false when nothing could be put there.
  bool copyToPasteboard(const CaptureRecord& record);
  // Clears the card's message 2 s from now if it still reads `text`.
  void clearMessageLater(const Card& card, const QString& text);

 private:
  QCoro::Task<> makeGIFTask(QString source, QString destination);

  Neighbours n_;
  std::shared_ptr<TimerSource> timers_;
  std::unique_ptr<QuickAccessController> quick_;
};

}  // namespace orvixel
