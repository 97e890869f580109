#pragma once

#include "Orvixel/overlay/OverlayHost.h"
#include "Orvixel/overlay/OverlayInline.h"
#include "Orvixel/overlay/SelectionResult.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace orvixel {

class OverlayKeyboardGrab;
class OverlayPanel;
class OverlayView;

// The one area and window picker of the application. It keeps one hidden panel per display,
// built ahead of time and rebuilt when the displays change, shows them all for a selection,
// and answers each `begin` exactly once. After an area answer it can stay on screen
// (`keepOpen`) so that inline annotation runs on the selection in the same panels.
class SelectionOverlay : public QObject {
  Q_OBJECT

 public:
  using RecordingPick = SelectionRecordingPick;
  using Stills = QHash<quint32, QImage>;
  using Clock = std::chrono::steady_clock;
  struct Panel {
    OverlayPanel* panel = nullptr;
    OverlayView* view = nullptr;
  };

  explicit SelectionOverlay(OverlayHost& host, QObject* parent = nullptr);
  ~SelectionOverlay() override;

  // Shows the panels and completes with the user's answer. `start` is when the command was
  // triggered (for the log); `frozen` holds a still of each display by identifier when the
  // screen is frozen. A request while another is pending or while the overlay is held open is
  // cancelled at once.
  QCoro::Task<SelectionResult> begin(SelectionMode mode, Clock::time_point start,
                                     std::optional<RecordingPick> recording = std::nullopt,
                                     Stills frozen = {}, bool keepOpen = false);
  // Takes the pictures that the next `begin` shows under the dimming where no compositing
  // manager draws the screen through the panels, while the command's keys are still down: a
  // screen's worth of pixels costs milliseconds. They serve a `begin` that comes soon after, on
  // the same displays, and are let go otherwise.
  void prefetchBackdrops();
  // Takes the panels off screen and ends the held-open state.
  void close();
  // The panel and view of a display, for inline annotation.
  std::optional<Panel> panel(quint32 displayID) const;

  bool isPending() const { return continuation_.has_value(); }
  bool isOpen() const { return isOpen_; }
  const std::optional<RecordingPick>& recordingPick() const { return recordingPick_; }

  // The inline annotation running in the held panels, set and cleared by it.
  void setInline(std::shared_ptr<OverlayInline> session) { inline_ = std::move(session); }
  const std::shared_ptr<OverlayInline>& inlineSession() const { return inline_; }
  // Offers a key press to the running inline annotation; true when it was handled.
  bool inlineKeyDown(QKeyEvent* event);

  // Called by the views.
  void complete(const SelectionResult& result);
  void pickHoveredWindow();
  void switchMode(SelectionMode mode);
  void usePrevious();
  void updateHover(QPointF globalPoint);
  void makeKey(OverlayView* view);

  OverlayHost& host() const { return host_; }
  const QList<WindowInfo>& windows() const { return windows_; }
  const std::optional<WindowInfo>& hovered() const { return hovered_; }
  bool cursorPushed() const { return cursorPushed_; }
  bool keyboardGrabbed() const;
  std::vector<OverlayView*> views() const;

 signals:
  // The panels were rebuilt for a new set of displays.
  void panelsRebuilt();

 private:
  using ScreenMap = std::map<quint32, QRectF>;

  ScreenMap currentScreens() const;
  void buildPanels();
  void present(SelectionMode mode, const Stills& frozen, Clock::time_point start);
  QImage stillFor(const OverlayDisplay& display, const Stills& frozen);
  void showPanel(const Panel& pair, const OverlayDisplay& display, SelectionMode mode,
                 const QImage& still);
  void seedPointer(const OverlayDisplay& display, OverlayView* view);
  void finishWith(const SelectionResult& result, bool mayHold);
  // Answers a pending selection with a cancel and takes everything off screen.
  void abandon();
  void screensChanged();
  void dropPrefetched();

  OverlayHost& host_;
  std::map<quint32, Panel> panels_;
  std::optional<QPromise<SelectionResult>> continuation_;
  QList<WindowInfo> windows_;
  std::optional<WindowInfo> hovered_;
  bool keepOpen_ = false;
  bool isOpen_ = false;
  std::shared_ptr<OverlayInline> inline_;
  std::optional<RecordingPick> recordingPick_;
  ScreenMap builtFor_;
  bool builtTranslucent_ = true;  // the panels rely on a compositing manager
  bool cursorPushed_ = false;
  std::unique_ptr<OverlayKeyboardGrab> keyboard_;
  Stills prefetched_;  // pictures taken ahead for the next selection, by display
  Clock::time_point prefetchedAt_;
  QTimer prefetchExpiry_;
};

}  // namespace orvixel
