#pragma once

#include "Orvixel/libraryui/LibraryAccess.h"
#include "Orvixel/libraryui/QuickAccessModel.h"
#include "platform/core/TimerSource.h"

#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class FloatingPanel;
class QuickAccessActions;
class QuickAccessView;

// The owner of the one floating card panel: adds and dismisses cards, closes them after a
// countdown or an action, measures, sizes, places and hides the panel, and refreshes a card after
// its capture was edited. Made once by the capture controller and kept for the run. Main thread.
class QuickAccessController : public QObject {
  Q_OBJECT

 public:
  // Where the pointer is, in global Qt coordinates; replaceable for tests.
  using PointerSource = std::function<QPoint()>;

  explicit QuickAccessController(QuickAccessActions* actions,
                                 std::shared_ptr<TimerSource> timers = nullptr,
                                 QObject* parent = nullptr);
  ~QuickAccessController() override;

  QuickAccessModel& model() { return model_; }
  QWidget* panel() const;
  QuickAccessView* hostingView() const { return hosting_; }
  QuickAccessView* measuringView() const { return measure_.get(); }
  QuickAccessActions* actions() const { return actions_; }
  TimerSource& timers() const { return *timers_; }
  QScreen* screen() const { return screen_; }
  void setPointerSource(PointerSource pointer) { pointer_ = std::move(pointer); }
  // The library the drag-out copies capture files from; not owned.
  void setLibrary(const LibraryAccess* library) { library_ = library; }
  const LibraryAccess* library() const { return library_; }

  // Inserts the card at the top. Callers then call scheduleAutoClose(card) and settle().
  void add(const Card& card);
  // Closes one card (animated) and lets the panel settle.
  void dismiss(const Card& card);
  // When the Boolean option `key` is on, closes the card `delay` seconds after an action, waiting
  // while the pointer rests on it.
  void closeAfterAction(const Card& card, const QString& key, double delay);
  // (Re)starts the card's auto-close countdown from the options.
  void scheduleAutoClose(const Card& card);
  // After any change of the cards or the panel options: re-measures and re-places the panel while
  // cards remain, or hides it shortly after the last one left.
  void settle();
  // Like settle(), but the panel also moves to the screen the options name now (the settings
  // pane calls this after the corner, display or size changed).
  void settleOnChosenScreen();
  // Measures the content and resizes and re-places the panel.
  void relayout();
  // Gives the panel that size in the chosen corner of the chosen screen and shows it without
  // activating the program.
  void placePanel(QSize size);
  // Hides the visible panel, or shows it again (where it was) while it has cards.
  void toggleVisibility();
  // Dismisses every open card, one after the other.
  void dismissAll();
  // Takes the edited record and a new picture for the card showing that capture.
  void refreshThumbnail(const CaptureRecord& record, const LibraryAccess& library);

  bool panelVisible() const;

 private:
  QScreen* chooseScreen() const;
  static QCoro::Task<> settleTask(QPointer<QuickAccessController> self,
                                  std::shared_ptr<TimerSource> timers,
                                  std::shared_ptr<bool> cancelled);
  static QCoro::Task<> autoCloseTask(QPointer<QuickAccessController> self,
                                     std::shared_ptr<TimerSource> timers, Card card,
                                     std::shared_ptr<bool> cancelled, int seconds);
  static QCoro::Task<> closeAfterActionTask(QPointer<QuickAccessController> self,
                                            std::shared_ptr<TimerSource> timers, Card card,
                                            std::shared_ptr<bool> cancelled, double delay);

  QuickAccessModel model_;
  QuickAccessActions* actions_;
  std::shared_ptr<TimerSource> timers_;
  std::unique_ptr<FloatingPanel> panel_;
  QuickAccessView* hosting_ = nullptr;
  std::unique_ptr<QuickAccessView> measure_;
  std::shared_ptr<bool> settleCancelled_;
  std::optional<TimerSource::Id> shrink_;
  QPointer<QScreen> screen_;
  PointerSource pointer_;
  const LibraryAccess* library_ = nullptr;
};

}  // namespace orvixel
