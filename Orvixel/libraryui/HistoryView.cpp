/*
 * Shows captures in a grid under a toolbar with a kind filter and a retention picker. An
 * observation of the library delivers rows to the model, whose signals drop outdated thumbnails
 * and switch the placeholder, while finished pictures come back by capture id and repaint their
 * cell. The observation starts in showEvent, restarts when the filter changes and ends when the
 * application hides the view. Double clicks and context menus pass the record and the shared
 * context to the History menu functions.
 */
#include "Orvixel/libraryui/HistoryView.h"

#include "Orvixel/libraryui/CardGlyphs.h"
#include "Orvixel/libraryui/HistoryCellDelegate.h"
#include "Orvixel/libraryui/HistoryMenu.h"
#include "Orvixel/libraryui/HistoryModel.h"
#include "Orvixel/libraryui/HistoryThumbnails.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "Orvixel/settings/RetentionPicker.h"
#include "platform/ui/Taskbar.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvixel {
namespace {

// "No captures yet" with the camera icon, centred over the empty grid.
class EmptyPlaceholder : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The glyph spans 36 above to 4 below the centre and the text 12 to 36 below, so together they
  // form a 72-high block centred as a whole.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    const QPointF centre = rect().center();
    drawGlyph(painter, "camera", QRectF(centre.x() - 20, centre.y() - 36, 40, 40), secondary);
    QFont font = painter.font();
    font.setPixelSize(17);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, centre.y() + 12, width(), 24), Qt::AlignCenter,
                     QStringLiteral("No captures yet"));
  }
};

}  // namespace

QString HistoryView::filterName(Filter filter) {
  switch (filter) {
    case Filter::all:
      return QStringLiteral("All");
    case Filter::images:
      return QStringLiteral("Images");
    case Filter::videos:
      return QStringLiteral("Videos");
  }
  return {};
}

std::optional<QString> HistoryView::filterKind(Filter filter) {
  switch (filter) {
    case Filter::images:
      return QStringLiteral("image");
    case Filter::videos:
      return QStringLiteral("video");
    case Filter::all:
      break;
  }
  return std::nullopt;
}

// The address goes into the context before the other constructor runs, because that one copies the
// pointer into the thumbnail path callback. Ownership moves to ownedLibrary_ afterwards, which
// leaves the address unchanged.
HistoryView::HistoryView(std::unique_ptr<LibraryAccess> library, HistoryContext context,
                         QWidget* parent)
    : HistoryView(
          [&] {
            context.library = library.get();
            return std::move(context);
          }(),
          parent) {
  ownedLibrary_ = std::move(library);
}

HistoryView::HistoryView(HistoryContext context, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      model_(new HistoryModel(this)),
      thumbnails_(new HistoryThumbnails(this)),
      grid_(new HistoryGrid(this)),
      placeholder_(new EmptyPlaceholder(this)) {
  LibraryAccess* library = context_.library;
  delegate_ = new HistoryCellDelegate(
      *thumbnails_,
      [library](const CaptureRecord& record) {
        return library ? library->thumbnailPath(record) : QString();
      },
      this);
  thumbnails_->setDisplayHeight(HistoryCellDelegate::kThumbHeight, devicePixelRatioF());
  grid_->setModel(model_);
  grid_->setCellDelegate(delegate_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeToolbar());
  auto* body = new QGridLayout;
  body->addWidget(grid_, 0, 0);
  body->addWidget(placeholder_, 0, 0);
  layout->addLayout(body, 1);
  // The placeholder shares the grid's layout cell and would otherwise take clicks meant for the
  // grid.
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);

  connect(thumbnails_, &HistoryThumbnails::loaded, this, [this](const QString& id) {
    // The capture may have left the model while its picture was loading; rowOf then gives -1 and
    // nothing is repainted.
    const int row = model_->rowOf(id);
    if (row >= 0) grid_->update(model_->index(row));
  });
  // A changed record may have a changed thumbnail file, so its cached picture or unreadable mark
  // is dropped and the next request reads the file again.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row)
              thumbnails_->forget(model_->record(row).id);
          });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model_, signal, this, &HistoryView::updatePlaceholder);
  connect(model_, &QAbstractItemModel::modelReset, this, &HistoryView::updatePlaceholder);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    openFromHistory(model_->record(index.row()), context_);
  });
  connect(grid_, &QWidget::customContextMenuRequested, this, &HistoryView::showMenu);

  spinner_.setInterval(80);
  connect(&spinner_, &QTimer::timeout, this, [this] {
    // Twelve steps of 30 at 80 ms each make a full turn in 960 ms; 330 is followed by 0.
    spinnerPhase_ = (spinnerPhase_ + 30) % 360;
    delegate_->setSpinnerPhase(spinnerPhase_);
    grid_->viewport()->update();
  });
  updatePlaceholder();
}

HistoryView::~HistoryView() = default;

QWidget* HistoryView::makeToolbar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 8);
  auto* segments = new QWidget(bar);
  segments->setAccessibleName(QStringLiteral("Show"));
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  filterButtons_ = new QButtonGroup(bar);
  filterButtons_->setExclusive(true);
  for (Filter filter : {Filter::all, Filter::images, Filter::videos}) {
    auto* button = new QToolButton(segments);
    button->setText(filterName(filter));
    button->setCheckable(true);
    button->setChecked(filter == filter_);
    button->setAutoRaise(false);
    segmentRow->addWidget(button);
    filterButtons_->addButton(button, int(filter));
  }
  // idClicked follows user clicks and not setChecked, so setFilter can check a button without
  // being called again.
  connect(filterButtons_, &QButtonGroup::idClicked, this,
          [this](int id) { setFilter(Filter(id)); });
  row->addWidget(segments);
  row->addStretch(1);
  // Without a purge of its own the picker runs the one the shell installed for every picker.
  retention_ = context_.purge ? new RetentionPicker(RetentionPicker::retentionDaysBinding(),
                                                    context_.purge, bar)
                              : new RetentionPicker(bar);
  row->addWidget(retention_);
  return bar;
}

// The button is checked even when the filter is unchanged, which keeps the toolbar in step. A
// hidden view only stores the filter, and showEvent starts the query with it.
void HistoryView::setFilter(Filter filter) {
  if (filterButtons_)
    if (auto* button = filterButtons_->button(int(filter))) button->setChecked(true);
  if (filter == filter_) return;
  filter_ = filter;
  if (isVisible()) startObservation();
}

bool HistoryView::placeholderShown() const {
  return !placeholder_->isHidden();
}

void HistoryView::updatePlaceholder() {
  placeholder_->setVisible(model_->rowCount() == 0);
  const bool uploading =
      std::any_of(model_->records().begin(), model_->records().end(),
                  [](const CaptureRecord& r) { return r.uploadState == "uploading"; });
  // An active timer is left alone, since start() would restart its interval with each delivery of
  // rows.
  if (uploading && !spinner_.isActive()) spinner_.start();
  if (!uploading) spinner_.stop();
}

void HistoryView::startObservation() {
  stopObservation();
  if (!context_.library) return;
  // Replacing the handle ends the previous query; its late results are dropped with it.
  observation_ = context_.library->observeRecent(
      filterKind(filter_),
      [this](LibraryAccess::Rows rows) {
        // An update that only alters an upload state emits just dataChanged, which is not
        // connected to updatePlaceholder. The explicit call after setRecords is what starts or
        // stops the spinner then.
        model_->setRecords(std::move(rows));
        updatePlaceholder();
      },
      [this] { observation_.reset(); });
}

void HistoryView::stopObservation() {
  observation_.reset();
}

void HistoryView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The pixel ratio may differ from the one at construction. Unchanged values return early and
  // keep the cached pictures; a new ratio clears them.
  thumbnails_->setDisplayHeight(HistoryCellDelegate::kThumbHeight, devicePixelRatioF());
  if (!observation_) startObservation();
  if (Taskbar* taskbar = context_.taskbar) {
    if (taskbar->policy() != ActivationPolicy::Regular)
      taskbar->setPolicy(ActivationPolicy::Regular);
    if (QWidget* top = window()) taskbar->activate(top);
  }
}

void HistoryView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for example on minimising. Filter and
  // observation survive it, and showEvent then finds the observation still set.
  if (event->spontaneous()) return;
  // A window opened again starts over like a new one: All, and the list the query fills.
  stopObservation();
  // Assigned directly rather than through setFilter, so no query starts here; the next showEvent
  // starts one for All.
  filter_ = Filter::all;
  if (auto* button = filterButtons_->button(int(Filter::all))) button->setChecked(true);
}

// The position is in viewport coordinates, both for the hit test and for the mapping to the
// screen. popup returns at once, and the menu deletes itself when closed.
void HistoryView::showMenu(const QPoint& pos) {
  const QModelIndex index = grid_->indexAt(pos);
  if (!index.isValid()) return;
  QMenu* menu = makeHistoryMenu(model_->record(index.row()), context_, this);
  menu->popup(grid_->viewport()->mapToGlobal(pos));
}

// The view owns the access object made here, whose pointer replaces any library already set in the
// context. The view has no parent, so the caller takes it over.
QWidget* makeHistoryWindowContent(const Library& library, HistoryContext context) {
  auto* view = new HistoryView(std::make_unique<StoredLibraryAccess>(library), std::move(context));
  view->resize(kHistoryWindowWidth, kHistoryWindowHeight);
  return view;
}

// Uses the library already in the context, which the view does not own and which must outlive it.
QWidget* makeHistoryWindowContent(HistoryContext context) {
  auto* view = new HistoryView(std::move(context));
  view->resize(kHistoryWindowWidth, kHistoryWindowHeight);
  return view;
}

}  // namespace orvixel
