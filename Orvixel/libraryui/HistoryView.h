#pragma once

#include "Orvixel/libraryui/HistoryActions.h"
#include "Orvixel/libraryui/HistoryGrid.h"
#include "Orvixel/libraryui/LibraryAccess.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;

namespace orvixel {

class HistoryCellDelegate;
class HistoryModel;
class HistoryThumbnails;
class Library;
class RetentionPicker;

// The content of the History window: every capture, newest first, following the history database
// live; a filter (All, Images, Videos), the retention picker, and per cell a double click to open
// and a context menu. The live query runs while the view is on screen.
class HistoryView : public QWidget {
  Q_OBJECT

 public:
  enum class Filter { all, images, videos };
  // The label of a filter, also its raw value.
  static QString filterName(Filter filter);
  // The kind the query keeps for a filter; none for all (GIFs included).
  static std::optional<QString> filterKind(Filter filter);

  explicit HistoryView(HistoryContext context, QWidget* parent = nullptr);
  // A view that owns the library access its context points to.
  HistoryView(std::unique_ptr<LibraryAccess> library, HistoryContext context,
              QWidget* parent = nullptr);
  ~HistoryView() override;

  Filter filter() const { return filter_; }
  void setFilter(Filter filter);

  HistoryModel& model() const { return *model_; }
  HistoryGrid* grid() const { return grid_; }
  HistoryThumbnails& thumbnails() const { return *thumbnails_; }
  bool placeholderShown() const;
  const HistoryContext& context() const { return context_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startObservation();
  void stopObservation();
  void updatePlaceholder();
  void showMenu(const QPoint& pos);
  QWidget* makeToolbar();

  std::unique_ptr<LibraryAccess> ownedLibrary_;
  HistoryContext context_;
  Filter filter_ = Filter::all;
  HistoryModel* model_;
  HistoryThumbnails* thumbnails_;
  HistoryCellDelegate* delegate_;
  HistoryGrid* grid_;
  QWidget* placeholder_;
  QButtonGroup* filterButtons_ = nullptr;
  RetentionPicker* retention_ = nullptr;
  QTimer spinner_;
  int spinnerPhase_ = 0;
  std::unique_ptr<LibraryAccess::Observation> observation_;
};

// The History window's content, for the window presenter (identifier "history", 860 × 600).
// `context.library` must outlive the view.
QWidget* makeHistoryWindowContent(HistoryContext context);
// The same over the real library; the view keeps its own access to it (the library outlives it).
QWidget* makeHistoryWindowContent(const Library& library, HistoryContext context);
inline constexpr int kHistoryWindowWidth = 860;
inline constexpr int kHistoryWindowHeight = 600;

}  // namespace orvixel
