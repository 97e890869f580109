#pragma once

#include <QAbstractItemView>

namespace orvixel {

class HistoryCellDelegate;

// The grid of the History window: as many columns of at least 180 points as fit, 12 points
// apart, every cell the same size. A cell's place follows from its row alone, so adding or
// removing captures moves cells without laying the grid out again, and only the cells in view
// are painted.
class HistoryGrid : public QAbstractItemView {
  Q_OBJECT

 public:
  static constexpr int kMinColumnWidth = 180;
  static constexpr int kSpacing = 12;
  static constexpr int kMargin = 8;

  explicit HistoryGrid(QWidget* parent = nullptr);
  void setCellDelegate(HistoryCellDelegate* delegate);
  int columns() const { return columns_; }
  // The square each cell is drawn in.
  QSize gridSize() const { return cell_; }

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void setModel(QAbstractItemModel* model) override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;

 private:
  int rowCount() const;
  // The cell of `row` in the grid's own coordinates (not scrolled).
  QRect cellRect(int row) const;
  // The first and last rows whose cells meet `area` (in viewport coordinates); last < first
  // when none.
  std::pair<int, int> rowsIn(const QRect& area) const;
  void countChanged();
  void updateGrid();

  HistoryCellDelegate* delegate_ = nullptr;
  int columns_ = 1;
  QSize cell_{192, 150};
};

}  // namespace orvixel
