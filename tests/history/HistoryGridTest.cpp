/*
 * Checks that the history grid lays out, finds, scrolls and selects its cells by one rule: row r
 * sits in column r % columns of line r / columns, shifted up by the scroll offset. The fixture
 * shows a real grid over a string list model, and the tests compare visualRect, indexAt and the
 * scroll bar with that arithmetic. The column count and cell size are read from the grid after it
 * is shown, so the expectations hold for other widths too. Keys, clicks and model changes are then
 * checked against the same layout.
 */
#include "Orvixel/libraryui/HistoryGrid.h"

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

namespace orvixel::test {
namespace {

struct HistoryGridTest : ::testing::Test {
  void SetUp() override {
    QStringList rows;
    // 103 is prime, so a grid of 2 to 102 columns never fills its last line; the test for the
    // empty spot right of the last cell relies on that.
    for (int i = 0; i < 103; ++i) rows << QString::number(i);
    model.setStringList(rows);
    grid.setModel(&model);
    grid.resize(860, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  int row(QPoint point) const { return grid.indexAt(point).row(); }
  // Declared before the grid so that it is destroyed after it.
  QStringListModel model;
  HistoryGrid grid;
};

}  // namespace

TEST_F(HistoryGridTest, CellsAreFoundWhereTheyAreDrawnAtAnyScrollPosition) {
  const int columns = grid.columns();
  const QSize cell = grid.gridSize();
  ASSERT_EQ(columns, (grid.viewport()->width() - 1) /
                         (HistoryGrid::kMinColumnWidth + HistoryGrid::kSpacing));
  // Rounds up: with 4 columns, (103 + 3) / 4 = 26 lines, the last holding 3 cells.
  const int lines = (103 + columns - 1) / columns;
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), lines * cell.height() - grid.viewport()->height());

  for (int offset : {0, 37, grid.verticalScrollBar()->maximum()}) {
    grid.verticalScrollBar()->setValue(offset);
    for (int r = 0; r < 103; ++r) {
      const QRect rect = grid.visualRect(model.index(r));
      EXPECT_EQ(rect.topLeft(),
                QPoint(r % columns * cell.width(), r / columns * cell.height() - offset));
      if (grid.viewport()->rect().contains(rect.center()))
        EXPECT_EQ(row(rect.center()), r) << "offset " << offset;
    }
  }
  // Past the last cell, past the last column and above the grid there is no cell.
  const QRect last = grid.visualRect(model.index(102));
  // The loop left the grid scrolled to its end, so the last cell is in view here.
  EXPECT_EQ(row(last.center() + QPoint(cell.width(), 0)), -1);
  EXPECT_EQ(row(QPoint(columns * cell.width() + 1, 5)), -1);
  EXPECT_EQ(row(QPoint(5, -1)), -1);
}

TEST_F(HistoryGridTest, KeysMoveByCellRowAndPageAndKeepTheCurrentCellInView) {
  const int columns = grid.columns();
  grid.setFocus();
  grid.setCurrentIndex(model.index(0));
  struct Step {
    Qt::Key key;
    int expected;
  };
  // The division drops a partly visible line before the columns are multiplied in: 3.5 lines of 4
  // columns give 12.
  const int perPage = grid.viewport()->height() / grid.gridSize().height() * columns;
  // Each key starts from the cell the one before it reached, so the order matters. With 4 columns
  // the path is 0, 1, 5, 4, 0, 0, 12 (for a page of 3 lines), 102, 102, 0; the second Up and the
  // Down after End must stay put.
  for (const Step& step :
       {Step{Qt::Key_Right, 1}, Step{Qt::Key_Down, 1 + columns}, Step{Qt::Key_Left, columns},
        Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0}, Step{Qt::Key_PageDown, perPage},
        Step{Qt::Key_End, 102}, Step{Qt::Key_Down, 102}, Step{Qt::Key_Home, 0}}) {
    QTest::keyClick(&grid, step.key);
    EXPECT_EQ(grid.currentIndex().row(), step.expected) << "after key " << step.key;
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
  }
}

TEST_F(HistoryGridTest, FollowsRowsAddedAndRemoved) {
  const int before = grid.verticalScrollBar()->maximum();
  model.insertRows(0, 40);
  EXPECT_GT(grid.verticalScrollBar()->maximum(), before);
  // 103 + 40 = 143 rows, so this empties the model.
  model.removeRows(0, 143);
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(row(QPoint(5, 5)), -1);
  grid.setModel(nullptr);
  grid.viewport()->repaint();  // paints nothing and does not crash
}

TEST_F(HistoryGridTest, AClickSelectsTheCellUnderThePointer) {
  const QRect third = grid.visualRect(model.index(2));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, third.center());
  ASSERT_EQ(grid.selectionModel()->selectedIndexes().size(), 1);
  EXPECT_EQ(grid.selectionModel()->selectedIndexes().front().row(), 2);
}

}  // namespace orvixel::test
