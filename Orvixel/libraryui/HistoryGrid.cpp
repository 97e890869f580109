/*
 * Shows the rows of a model as a vertically scrolling grid of equal cells, filled left to right
 * and then downwards. updateGrid derives the column count and cell size from the viewport's width,
 * and everything else follows by arithmetic from the row number, so no position is stored per
 * item. cellRect gives content coordinates; visualRect, indexAt and rowsIn convert between those
 * and the viewport by the scroll offset. Changes in the row count only refresh the scroll range
 * and repaint, while resizing recomputes the columns too. Each visible cell is painted by the
 * delegate.
 */
#include "Orvixel/libraryui/HistoryGrid.h"

#include "Orvixel/libraryui/HistoryCellDelegate.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace orvixel {

HistoryGrid::HistoryGrid(QWidget* parent) : QAbstractItemView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always shown keeps the viewport's width, and so the column count, independent of
  // how many rows there are.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setViewportMargins(kMargin, kMargin, kMargin, kMargin);
  setMouseTracking(true);
  verticalScrollBar()->setSingleStep(24);
}

void HistoryGrid::setCellDelegate(HistoryCellDelegate* delegate) {
  // Kept next to the base class's own pointer because setCellSize exists only on this type;
  // updateGrid then passes the current size on.
  delegate_ = delegate;
  setItemDelegate(delegate);
  updateGrid();
}

void HistoryGrid::setModel(QAbstractItemModel* model) {
  // Must come before the base call, after which model() already returns the new one. Insertions
  // and resets are not connected here, as the overrides below handle them.
  if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
  QAbstractItemView::setModel(model);
  if (!model) return;
  connect(model, &QAbstractItemModel::rowsRemoved, this, &HistoryGrid::countChanged);
  connect(model, &QAbstractItemModel::layoutChanged, this, &HistoryGrid::countChanged);
  countChanged();
}

void HistoryGrid::reset() {
  QAbstractItemView::reset();
  countChanged();
}

void HistoryGrid::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  countChanged();
}

void HistoryGrid::countChanged() {
  updateGeometries();
  viewport()->update();
}

int HistoryGrid::rowCount() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

QRect HistoryGrid::cellRect(int row) const {
  return QRect(QPoint(row % columns_ * cell_.width(), row / columns_ * cell_.height()), cell_);
}

int HistoryGrid::verticalOffset() const {
  return verticalScrollBar()->value();
}

QRect HistoryGrid::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return {};
  return cellRect(index.row()).translated(0, -verticalOffset());
}

std::pair<int, int> HistoryGrid::rowsIn(const QRect& area) const {
  const int top = std::max(0, area.top() + verticalOffset());
  const int bottom = area.bottom() + verticalOffset();
  if (bottom < top) return {0, -1};
  const int first = top / cell_.height() * columns_;
  const int last = std::min(rowCount() - 1, (bottom / cell_.height() + 1) * columns_ - 1);
  return {first, last};
}

QModelIndex HistoryGrid::indexAt(const QPoint& point) const {
  // Integer division rounds towards zero, so a slightly negative x would otherwise count as column
  // 0.
  if (point.x() < 0 || point.y() < 0) return {};
  const int column = point.x() / cell_.width();
  if (column >= columns_) return {};
  const int row = (point.y() + verticalOffset()) / cell_.height() * columns_ + column;
  return row < rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void HistoryGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const QRect cell = cellRect(index.row());
  const int height = viewport()->height();
  int value = verticalOffset();
  switch (hint) {
    case PositionAtTop:
      value = cell.top();
      break;
    case PositionAtBottom:
      // QRect::bottom() is the last line inside the cell, hence the + 1 to get the edge below it.
      value = cell.bottom() + 1 - height;
      break;
    case PositionAtCenter:
      value = cell.center().y() - height / 2;
      break;
    case EnsureVisible:
      if (cell.top() < value)
        value = cell.top();
      else if (cell.bottom() + 1 > value + height)
        value = cell.bottom() + 1 - height;
      break;
  }
  // The scroll bar limits the value to its range, so the cases above need not.
  verticalScrollBar()->setValue(value);
}

QModelIndex HistoryGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = rowCount();
  if (count == 0) return {};
  // With no current item, movement starts from row 0, so the right arrow goes to row 1.
  const int current = currentIndex().isValid() ? currentIndex().row() : 0;
  // Only lines that fit completely count, and at least one: a viewport 500 high with 150-high
  // cells moves 3 lines, or 12 rows with 4 columns.
  const int perPage = std::max(1, viewport()->height() / cell_.height()) * columns_;
  int row = current;
  switch (action) {
    case MoveLeft:
    case MovePrevious:
      row = current - 1;
      break;
    case MoveRight:
    case MoveNext:
      row = current + 1;
      break;
    case MoveUp:
      row = current - columns_;
      break;
    case MoveDown:
      row = current + columns_;
      break;
    case MovePageUp:
      row = current - perPage;
      break;
    case MovePageDown:
      row = current + perPage;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
  }
  // Steps beyond either end stop at the first or last item: going up from row 2 with 4 columns
  // gives -2 and lands on row 0.
  return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

// The rectangle is normalized because one dragged up or to the left has a negative size. If no
// cell is hit, the empty selection is still applied, so flags that clear take effect.
void HistoryGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
  QItemSelection selection;
  const auto [first, last] = rowsIn(rect.normalized());
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    if (visualRect(index).intersects(rect.normalized())) selection.select(index, index);
  }
  selectionModel()->select(selection, flags);
}

QRegion HistoryGrid::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const auto [first, last] = rowsIn(viewport()->rect());
  for (const QItemSelectionRange& range : selection) {
    // Limiting each range to the rows in view keeps the work small for large selections.
    for (int row = std::max(range.top(), first); row <= std::min(range.bottom(), last); ++row)
      region += visualRect(model()->index(row, 0, rootIndex()));
  }
  return region;
}

void HistoryGrid::updateGeometries() {
  // Rounds up so that a partly filled last line counts: 10 rows in 4 columns make 13 / 4 = 3
  // lines.
  const int lines = (rowCount() + columns_ - 1) / columns_;
  const int height = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(height);
  bar->setRange(0, std::max(0, lines * cell_.height() - height));
  QAbstractItemView::updateGeometries();
}

void HistoryGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const auto [first, last] = rowsIn(event->rect());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // The hovered cell is looked up from the cursor at paint time, so it stays right after scrolling
  // under a still pointer.
  const QModelIndex hovered =
      viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // A fresh copy for each cell, so the state flags of one do not carry over to the next.
    QStyleOptionViewItem cell = option;
    cell.rect = visualRect(index);
    if (!cell.rect.intersects(event->rect())) continue;
    if (selectionModel() && selectionModel()->isSelected(index))
      cell.state |= QStyle::State_Selected;
    if (index == hovered) cell.state |= QStyle::State_MouseOver;
    if (index == currentIndex() && hasFocus()) cell.state |= QStyle::State_HasFocus;
    itemDelegate()->paint(&painter, cell, index);
  }
}

void HistoryGrid::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  updateGrid();
}

void HistoryGrid::updateGrid() {
  // Each grid square holds a cell plus half the spacing on each side.
  const int usable = std::max(1, viewport()->width() - 1);
  const int square = kMinColumnWidth + kSpacing;
  // At least one column, and through usable at least one pixel of width, keeps the divisions by
  // columns_ and the cell width from dividing by zero.
  columns_ = std::max(1, usable / square);
  // The columns share the full width; a remainder stays empty at the right, where indexAt finds no
  // item. 803 usable points in 4 columns give 200 each and leave 3.
  const int width = usable / columns_;
  cell_ = QSize(width, HistoryCellDelegate::contentHeight() + 2 * HistoryCellDelegate::kInset);
  if (delegate_) delegate_->setCellSize(cell_);
  // Comes after columns_ and cell_ are set, since the scroll range is computed from both.
  updateGeometries();
  viewport()->update();
}

}  // namespace orvixel
