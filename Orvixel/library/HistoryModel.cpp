/*
 * Serves a list of captures to views and moves it to a new state by removing, updating and
 * inserting rows. A full reset happens only when the kept rows changed their order or the new list
 * repeats an identifier. The map rowById_ mirrors records_ and is rebuilt after each new list,
 * which lets rowOf() answer without a search.
 */
#include "Orvixel/library/HistoryModel.h"

#include <QSet>

namespace orvixel {

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(records_.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= records_.size()) return {};
  const CaptureRecord& record = records_.at(index.row());
  switch (role) {
    case RecordRole:
      return QVariant::fromValue(record);
    case IdRole:
      return record.id;
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
      return record.title.value_or(record.fileName);
    default:
      return {};
  }
}

int HistoryModel::rowOf(const QString& id) const {
  return rowById_.value(id, -1);
}

void HistoryModel::rebuildIndex() {
  rowById_.clear();
  rowById_.reserve(records_.size());
  for (int row = 0; row < records_.size(); ++row) rowById_.insert(records_[row].id, row);
}

void HistoryModel::setRecords(QList<CaptureRecord> records) {
  // A false result has changed nothing, so the reset starts from the intact old list.
  if (applyInPlace(records)) return;
  beginResetModel();
  records_ = std::move(records);
  rebuildIndex();
  endResetModel();
}

bool HistoryModel::applyInPlace(const QList<CaptureRecord>& next) {
  QSet<QString> nextIds;
  nextIds.reserve(next.size());
  for (const CaptureRecord& record : next) nextIds.insert(record.id);
  // Repeated identifiers make the set smaller than the list; rows could then not be matched by
  // identifier.
  if (nextIds.size() != next.size()) return false;

  // The kept rows must appear in the same relative order in both lists.
  qsizetype cursor = 0;
  for (const CaptureRecord& old : records_) {
    if (!nextIds.contains(old.id)) continue;
    while (cursor < next.size() && !rowById_.contains(next[cursor].id)) ++cursor;
    // Going from A B C to A C X passes, since A and C keep their order; going to C A fails at A.
    if (cursor >= next.size() || next[cursor].id != old.id) return false;
    ++cursor;
  }

  // Removals, from the bottom up, in contiguous runs.
  for (int row = int(records_.size()) - 1; row >= 0;) {
    if (nextIds.contains(records_[row].id)) {
      --row;
      continue;
    }
    int first = row;
    while (first > 0 && !nextIds.contains(records_[first - 1].id)) --first;
    // Working upwards leaves the numbers of the rows still to be visited unchanged.
    beginRemoveRows({}, first, row);
    records_.remove(first, row - first + 1);
    endRemoveRows();
    row = first - 1;
  }
  // Insertions and changes, top down, in contiguous runs.
  for (int row = 0; row < next.size();) {
    if (row < records_.size() && records_[row].id == next[row].id) {
      if (!(records_[row] == next[row])) {
        records_[row] = next[row];
        emit dataChanged(index(row), index(row));
      }
      ++row;
      continue;
    }
    int end = row;
    // The run ends before the next kept row. With A C held and A X Y C wanted, row 1 has anchor C,
    // end becomes 3, and X and Y go in as rows 1 and 2.
    const QString anchor = row < records_.size() ? records_[row].id : QString();
    while (end < next.size() && next[end].id != anchor) ++end;
    beginInsertRows({}, row, end - 1);
    for (int i = row; i < end; ++i) records_.insert(i, next[i]);
    endInsertRows();
    row = end;
  }
  rebuildIndex();
  return true;
}

}  // namespace orvixel
