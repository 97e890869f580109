/*
 * Checks how HistoryModel moves from one complete list of records to the next. setRecords compares
 * the new list with the rows it holds and reports insertions, removals and data changes, falling
 * back to a model reset when kept rows change order or an id occurs twice. Views depend on those
 * signals for their selection and scroll position, so the tests count them, replay them into a
 * separate list, and check that rowOf agrees with the final rows.
 */
#include "HistoryFixture.h"

#include "Orvixel/libraryui/HistoryModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace orvixel::test {
namespace {

QList<CaptureRecord> rows(std::initializer_list<const char*> ids) {
  QList<CaptureRecord> out;
  // One fixed time for all records, so building the same id twice gives the same createdAt and an
  // untouched row is not taken for a changed one.
  const QDateTime at(QDate(2025, 1, 31), QTime(14, 5), Qt::UTC);
  for (const char* id : ids) {
    out << historyRecord(id, "image", 0);
    out.last().createdAt = at;
  }
  return out;
}

QStringList idsOf(const HistoryModel& model) {
  QStringList out;
  for (const CaptureRecord& record : model.records()) out << record.id;
  return out;
}

TEST(HistoryModel, AppliesNewResultsAsRowChangesWhenOrderIsKept) {
  HistoryModel model;
  model.setRecords(rows({"C", "B", "A"}));
  // The spies are attached after the first fill, which is therefore not counted. Their counts then
  // add up over the whole test.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  model.setRecords(rows({"E", "D", "C", "B", "A"}));
  EXPECT_EQ(inserted.count(), 1) << "two new captures on top: one insertion";
  // From E D C B A this drops D and B. C stays between them, so they are two runs and need two
  // removal signals.
  model.setRecords(rows({"E", "C", "A"}));
  EXPECT_EQ(removed.count(), 2);
  auto next = rows({"E", "C", "A"});
  // The id stays the same and one field differs, so row 1 must report a data change instead of a
  // removal and an insertion.
  next[1].uploadState = "uploading";
  model.setRecords(next);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 1);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(idsOf(model), (QStringList{"E", "C", "A"}));
  EXPECT_EQ(model.rowOf("A"), 2);

  // A was last and is now first; insertions and removals around kept rows cannot express that
  // move.
  model.setRecords(rows({"A", "E", "F", "C"}));
  EXPECT_EQ(resets.count(), 1) << "a reordering resets";
  EXPECT_EQ(idsOf(model), (QStringList{"A", "E", "F", "C"}));
  EXPECT_EQ(model.rowOf("F"), 2);

  model.setRecords({});
  EXPECT_EQ(model.rowCount(), 0);
}

// A mirror kept only from the model's row signals must end equal to the model, and the id index
// must agree with the rows, whatever the common head and tail of old and new results are.
TEST(HistoryModel, RowSignalsAndIndexFollowEveryKindOfUpdate) {
  struct Case {
    // These lists do not own their strings. Brace-initialising the aggregate in place keeps their
    // arrays alive as long as `cases`; a constructor taking the lists would leave them dangling.
    std::initializer_list<const char*> before, after;
    bool resets;
  };
  // For D B A to D C B A the common head is D and the common tail B A, leaving C to insert at row
  // 1. The case ending in Z has neither head nor tail in common, yet D, B and A keep their order,
  // so it must still do without a reset.
  const Case cases[] = {
      {{"C", "B", "A"}, {"D", "C", "B", "A"}, false},  // new capture on top
      {{"C", "B", "A"}, {"C", "B", "A", "Z"}, false},  // older row at the bottom
      {{"D", "B", "A"}, {"D", "C", "B", "A"}, false},  // one in the middle
      {{"D", "C", "B", "A"}, {"C", "B", "A"}, false},  // top deleted
      {{"D", "C", "B", "A"}, {"D", "A"}, false},       // middle run deleted
      {{"D", "C", "B", "A"}, {"D", "C", "B"}, false},  // bottom deleted
      {{"D", "C", "B", "A"}, {"E", "D", "B", "A", "Z"}, false},
      {{}, {"B", "A"}, false},
      {{"B", "A"}, {}, false},
      {{"D", "C", "B", "A"}, {"D", "B", "C", "A"}, true},  // swapped in the middle
      {{"D", "C", "B", "A"}, {"D", "A", "C", "B"}, true},  // tail row moved up
      {{"C", "B", "A"}, {"C", "A", "B", "A"}, true},       // duplicate id
  };
  for (const Case& c : cases) {
    HistoryModel model;
    // Attached while the model is empty, so the first fill is checked too; Fatal aborts at the
    // first broken model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRecords(rows(c.before));
    QStringList mirror = idsOf(model);
    // Reads the model while the signal is being delivered, so an inserted row must already be in
    // its announced place at that moment.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                       for (int row = first; row <= last; ++row)
                         mirror.insert(row, model.record(row).id);
                     });
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved,
        [&](const QModelIndex&, int first, int last) { mirror.remove(first, last - first + 1); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { mirror = idsOf(model); });
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    const QList<CaptureRecord> next = rows(c.after);
    model.setRecords(next);
    QStringList expected;
    for (const CaptureRecord& record : next) expected << record.id;
    const QString label = expected.join(',');
    EXPECT_EQ(idsOf(model), expected) << qPrintable(label);
    EXPECT_EQ(mirror, expected) << qPrintable(label);
    EXPECT_EQ(resets.count(), c.resets ? 1 : 0) << qPrintable(label);
    // With a duplicate id rowOf has no single right answer: in C A B A, A stands at rows 1 and 3.
    // The index is therefore checked for the cases without a reset.
    if (c.resets) continue;
    for (int row = 0; row < model.rowCount(); ++row)
      EXPECT_EQ(model.rowOf(model.record(row).id), row) << qPrintable(label);
    for (const char* gone : c.before) {
      if (!expected.contains(gone)) {
        EXPECT_EQ(model.rowOf(gone), -1) << qPrintable(label);
      }
    }
  }
}

// Rows kept in the common head or tail still report a changed upload state.
TEST(HistoryModel, ChangesOutsideTheChangedMiddleAreReported) {
  HistoryModel model;
  model.setRecords(rows({"C", "B", "A"}));
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  auto next = rows({"D", "C", "B", "A"});
  // A moves from row 2 to row 3 because D is put on top, so the change has to be reported with the
  // new row number.
  next[3].uploadState = "uploaded";
  model.setRecords(next);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 3);
  EXPECT_EQ(model.record(3).uploadState, "uploaded");
}

}  // namespace
}  // namespace orvixel::test
