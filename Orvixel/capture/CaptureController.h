#pragma once

#include "Orvixel/capture/AreaCommands.h"
#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/core/RecordingPanels.h"
#include "Orvixel/core/Subsystems.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "platform/core/TimerSource.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

namespace orvixel {

class CaptureActions;
class CaptureCommandGate;
class CaptureDelivery;
class Library;
class QuickAccessController;
class TextCapture;
class QuickAccessShellAdapter;
class RestoreCommands;

// The main-thread coordinator of the screenshot commands: it wires the role classes (the
// command gate, the delivery pipeline, the card and record actions, the commands on stored
// captures) and answers the shell's capture interface through them. One instance lives for the
// run; its actions own the Quick Access cards.
class CaptureController : public QObject, public shell::CaptureController {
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
  using PickedArea = AreaCommands::PickedArea;

  CaptureController(Library& library, Parts parts, QObject* parent = nullptr);
  ~CaptureController() override;

  Library& library() const { return library_; }
  CaptureDevices& devices() const { return *devices_; }
  CapturePrompts& prompts() const { return *prompts_; }
  CaptureEditor& editor() const { return *editor_; }
  CaptureUploads& uploads() const { return *uploads_; }
  CaptureCommandGate& gate() const { return *gate_; }
  CaptureDelivery& delivery() const { return *delivery_; }
  CaptureActions& actions() const { return *actions_; }
  RestoreCommands& restoreCommands() const { return *restore_; }
  AreaCommands& areaCommands() const { return *area_; }
  orvixel::QuickAccessController& quickAccess() const;

  // ---- The shell's capture interface
  void withScreenPermission(shell::CaptureOperation operation) override;
  void prepareSelection() override;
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
  void restoreLast() override;
  void annotateLast() override;
  void annotateFile() override;
  void annotateClipboard() override;
  void saveAllCards() override;
  std::vector<shell::RecentUpload> recentUploads(int limit) override;
  QString linkToCopy(const QString& shareUrl) const override {
    return orvixel::linkToCopy(shareUrl);
  }
  void resumePendingUploads() override { uploads_->resumePendingUploads(); }
  shell::QuickAccessController& quick() override;

  // A full picture of every display, in list order; displays that fail are left out.
  QCoro::Task<FrozenStills> freezeDisplays();

 signals:
  // A command run by the gate has ended (after its failure, if any, was reported).
  void commandFinished();

 private:
  QCoro::Task<> capturePrevious(PreviousArea area, double scale, StartInstant start);
  // Renders and delivers what inline annotation answered.
  QCoro::Task<> deliverInline(const InlineResult* answer, StartInstant start, double scale);
  std::optional<CaptureScreen> backdropScreen() const;

  Library& library_;
  StoredLibraryAccess access_;
  std::unique_ptr<CaptureDevices> devices_;
  std::unique_ptr<CapturePrompts> prompts_;
  std::unique_ptr<CaptureUploads> uploads_;
  std::unique_ptr<CaptureEditor> editor_;
  std::unique_ptr<GifEncoder> gif_;
  std::shared_ptr<TimerSource> timers_;
  std::unique_ptr<RecordingPanels> panels_;
  std::unique_ptr<TextCapture> text_;
  std::unique_ptr<CaptureCommandGate> gate_;
  std::unique_ptr<CaptureActions> actions_;
  std::unique_ptr<CaptureDelivery> delivery_;
  std::unique_ptr<RestoreCommands> restore_;
  std::unique_ptr<AreaCommands> area_;
  std::unique_ptr<QuickAccessShellAdapter> quickAdapter_;
};

// The display-local rectangle (origin top-left, y down) of a global rectangle G on a display
// whose global frame is F (both y up).
QRectF displayLocalRect(const QRectF& globalRect, const QRectF& frame);
// The part of a display's still under a display-local rectangle, the rectangle scaled by the
// still's pixels per point and widened to whole pixels; a null image when nothing is left.
QImage cutFromStill(const QImage& still, const QRectF& frame, const QRectF& localRect);
// The pixels of a re-selected global rectangle on one display for inline annotation: cut from
// the display's still when there is one, else grabbed after the cover wait (capture errors are
// thrown to the caller). None when nothing is left of it.
InlineCapture recaptureArea(CaptureDevices& devices, DisplayID id, const QRectF& frame,
                            const QImage& still);
// The after-capture action an inline annotation's answer stands for.
CaptureAction captureActionFor(InlineAction action);

}  // namespace orvixel
