#include "HistoryFixture.h"

#include "Orvixel/library/HistoryModel.h"

#include <QSignalSpy>

namespace orvixel::test {
namespace {

QList<CaptureRecord> rows(std::initializer_list<const char*> ids) {
  QList<CaptureRecord> out;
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
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  model.setRecords(rows({"E", "D", "C", "B", "A"}));
  EXPECT_EQ(inserted.count(), 1) << "two new captures on top: one insertion";
  model.setRecords(rows({"E", "C", "A"}));
  EXPECT_EQ(removed.count(), 2);
  auto next = rows({"E", "C", "A"});
  next[1].uploadState = "uploading";
  model.setRecords(next);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), 1);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(idsOf(model), (QStringList{"E", "C", "A"}));
  EXPECT_EQ(model.rowOf("A"), 2);

  model.setRecords(rows({"A", "E", "F", "C"}));
  EXPECT_EQ(resets.count(), 1) << "a reordering resets";
  EXPECT_EQ(idsOf(model), (QStringList{"A", "E", "F", "C"}));
  EXPECT_EQ(model.rowOf("F"), 2);

  model.setRecords({});
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace orvixel::test
