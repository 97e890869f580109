#pragma once

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/core/RecordingPanels.h"
#include "Orvixel/core/Subsystems.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "Orvixel/libraryui/TimerSource.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

namespace orvixel {

class Library;
class QuickAccessController;
class TextCapture;
class QuickAccessShellAdapter;

// Where a card's save goes: the save folder, the save panel, or as `saveButton` says (the held
// Alt key choosing the other one).
enum class SaveMode { folder = 0, panel = 1, setting = 2 };

// The main-thread coordinator of the screenshot commands, the delivery of captured images and of
// finished recordings, and the actions on stored captures. One instance lives for the run; it
// owns the Quick Access cards. Commands keep their state in their own tasks, so several may be
// in flight; the only exclusion between them is that a command needing the selection overlay
// returns at once while the overlay is in use.
class CaptureController : public QObject,
                          public shell::CaptureController,
                          public QuickAccessActions {
  Q_OBJECT

 public:
  struct Parts {
    std::unique_ptr<CaptureDevices> devices;
    std::unique_ptr<CapturePrompts> prompts;
    // Left empty: the stand-ins that report the feature as unavailable.
    std::unique_ptr<CaptureUploads> uploads;
    std::unique_ptr<CaptureEditor> editor;
    std::unique_ptr<GifEncoder> gif;
    // Delays of the cards and their messages; Qt timers when empty.
    std::shared_ptr<TimerSource> timers;
    // The area border and the countdown of the recording subsystem; without them the scrolling
    // capture and the self-timer report that they are unavailable.
    std::unique_ptr<RecordingPanels> panels;
  };

  // What pickArea answers: the screen of the pick and the rectangle in global points, or no
  // screen and the zero rectangle.
  struct PickedArea {
    std::optional<CaptureScreen> screen;
    QRectF rect;
  };

  CaptureController(Library& library, Parts parts, QObject* parent = nullptr);
  ~CaptureController() override;

  Library& library() const { return library_; }
  CaptureDevices& devices() const { return *devices_; }
  CapturePrompts& prompts() const { return *prompts_; }
  orvixel::QuickAccessController& quickAccess() const { return *quick_; }
  CaptureEditor& editor() const { return *editor_; }
  CaptureUploads& uploads() const { return *uploads_; }

  // ---- The permission gate and the commands
  void withScreenPermission(shell::CaptureOperation operation) override;
  // Shows the desktop cover around the operation and reports its failure: the permission window
  // for missing screen access, else the alert "Capture failed".
  QCoro::Task<> runCoveredCapture(shell::CaptureOperation operation, StartInstant start);

  QCoro::Task<> captureArea(CaptureAction action, StartInstant start) override;
  QCoro::Task<> captureWindow(StartInstant start) override;
  QCoro::Task<> captureFullscreen(StartInstant start) override;
  void capturePreviousArea() override;
  QCoro::Task<> captureText(bool oneLine, StartInstant start) override;
  QCoro::Task<> selfTimer(StartInstant start) override;
  QCoro::Task<> captureScrolling(StartInstant start) override;
  // An area (or a clicked window's visible part) for recording or the scrolling capture, without
  // capturing it; never throws. `pick.verb` is the hint's verb ("capture", "record").
  QCoro::Task<PickedArea> pickArea(SelectionRecordingPick pick);
  // The pixels of a selected area and its scale, stored nowhere (the editor adds them to a
  // document); none when cancelled or when the grab fails.
  QCoro::Task<std::optional<std::pair<QImage, double>>> captureAreaImage();
  TextCapture& textCapture() const { return *text_; }
  // A full picture of every display, in list order; displays that fail are left out.
  QCoro::Task<FrozenStills> freezeDisplays();

  // ---- Delivery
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

  // ---- Actions on stored captures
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
  // Clears the card's message 2 s from now if it still reads `text`.
  void clearMessageLater(const Card& card, const QString& text);

  // ---- Commands on stored captures and images from outside
  void restoreLast() override;
  void annotateLast() override;
  void annotateFile() override;
  void annotateClipboard() override;
  void saveAllCards() override;
  // Stores the image as a new capture, then opens it in the editor.
  void annotateImage(const QImage& image);

  std::vector<shell::RecentUpload> recentUploads(int limit) override;
  void resumePendingUploads() override { uploads_->resumePendingUploads(); }
  shell::QuickAccessController& quick() override;

 signals:
  // A command run by the gate has ended (after its failure, if any, was reported).
  void commandFinished();

 private:
  QCoro::Task<> capturePrevious(PreviousArea area, double scale, StartInstant start);
  QCoro::Task<> makeGIFTask(QString source, QString destination);
  QCoro::Task<PickedArea> pickAreaTask(std::shared_ptr<const SelectionRecordingPick> pick);
  void reportFailure(std::exception_ptr failure);
  // The longest side of a card's picture, and what a card shows when there is no picture.
  static constexpr int kCardPictureSide = 640;
  static QImage placeholderPicture();
  static QImage cardPicture(const QImage& image);
  Card showCard(const QImage& picture);
  void runAction(CaptureAction action, const CaptureRecord& record, const Card& card);
  // The capture file to the clipboard; false when nothing could be put there.
  bool copyToPasteboard(const CaptureRecord& record);
  std::optional<CaptureScreen> backdropScreen() const;

  Library& library_;
  StoredLibraryAccess access_;
  std::unique_ptr<CaptureDevices> devices_;
  std::unique_ptr<CapturePrompts> prompts_;
  std::unique_ptr<CaptureUploads> uploads_;
  std::unique_ptr<CaptureEditor> editor_;
  std::unique_ptr<GifEncoder> gif_;
  std::shared_ptr<TimerSource> timers_;
  std::unique_ptr<orvixel::QuickAccessController> quick_;
  std::unique_ptr<QuickAccessShellAdapter> quickAdapter_;
  std::unique_ptr<RecordingPanels> panels_;
  std::unique_ptr<TextCapture> text_;
};

// The display-local rectangle (origin top-left, y down) of a global rectangle G on a display
// whose global frame is F (both y up).
QRectF displayLocalRect(const QRectF& globalRect, const QRectF& frame);
// The part of a display's still under a display-local rectangle, the rectangle scaled by the
// still's pixels per point and widened to whole pixels; a null image when nothing is left.
QImage cutFromStill(const QImage& still, const QRectF& frame, const QRectF& localRect);

}  // namespace orvixel
