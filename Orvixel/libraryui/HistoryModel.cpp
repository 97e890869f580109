#include "Orvixel/libraryui/HistoryModel.h"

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
  if (applyInPlace(records)) return;
  beginResetModel();
  records_ = std::move(records);
  rebuildIndex();
  endResetModel();
}

bool HistoryModel::applyInPlace(const QList<CaptureRecord>& next) {
  // The usual updates (new captures on top, a deletion, an upload state) keep a long common head
  // and tail of ids, so only the short middle between them is reconciled and reindexed.
  const qsizetype oldSize = records_.size();
  qsizetype head = 0;
  while (head < oldSize && head < next.size() && records_[head].id == next[head].id) ++head;
  qsizetype tail = 0;
  while (tail < oldSize - head && tail < next.size() - head &&
         records_[oldSize - 1 - tail].id == next[next.size() - 1 - tail].id)
    ++tail;
  const qsizetype oldEnd = oldSize - tail, newEnd = next.size() - tail;

  QSet<QString> nextIds;
  nextIds.reserve(newEnd - head);
  for (qsizetype row = head; row < newEnd; ++row) {
    const QString& id = next[row].id;
    // A middle id held by a kept head or tail row is a duplicate or a move.
    const int oldRow = rowById_.value(id, -1);
    if (oldRow >= 0 && (oldRow < head || oldRow >= oldEnd)) return false;
    nextIds.insert(id);
  }
  if (nextIds.size() != newEnd - head) return false;

  // The kept middle rows must appear in the same relative order in both lists.
  qsizetype cursor = head;
  for (qsizetype row = head; row < oldEnd; ++row) {
    const QString& id = records_[row].id;
    if (!nextIds.contains(id)) continue;
    while (cursor < newEnd && !rowById_.contains(next[cursor].id)) ++cursor;
    if (cursor >= newEnd || next[cursor].id != id) return false;
    ++cursor;
  }

  QStringList removedIds;
  removeMissing(nextIds, int(head), int(oldEnd), removedIds);
  insertAndUpdate(next, int(head), int(newEnd));
  reindex(removedIds, int(head), int(oldEnd), int(newEnd));
  return true;
}

void HistoryModel::removeMissing(const QSet<QString>& keep, int head, int oldEnd,
                                 QStringList& removedIds) {
  // From the bottom up, in contiguous runs.
  for (int row = oldEnd - 1; row >= head;) {
    if (keep.contains(records_[row].id)) {
      --row;
      continue;
    }
    int first = row;
    while (first > head && !keep.contains(records_[first - 1].id)) --first;
    beginRemoveRows({}, first, row);
    for (int i = first; i <= row; ++i) removedIds << records_[i].id;
    records_.remove(first, row - first + 1);
    endRemoveRows();
    row = first - 1;
  }
}

void HistoryModel::insertAndUpdate(const QList<CaptureRecord>& next, int head, int newEnd) {
  // Top down, inserting in contiguous runs; rows kept outside the middle may still have changed.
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
    const QString anchor = row < records_.size() ? records_[row].id : QString();
    while (end < newEnd && next[end].id != anchor) ++end;
    Q_ASSERT(row >= head && end > row);
    beginInsertRows({}, row, end - 1);
    records_.insert(row, end - row, CaptureRecord());
    std::copy(next.begin() + row, next.begin() + end, records_.begin() + row);
    endInsertRows();
    row = end;
  }
}

void HistoryModel::reindex(const QStringList& removedIds, int head, int oldEnd, int newEnd) {
  for (const QString& id : removedIds) rowById_.remove(id);
  if (newEnd != oldEnd) {
    const int shift = newEnd - oldEnd;
    for (auto it = rowById_.begin(); it != rowById_.end(); ++it) {
      if (it.value() >= oldEnd) it.value() += shift;
    }
  }
  for (int row = head; row < newEnd; ++row) rowById_.insert(records_[row].id, row);
}

}  // namespace orvixel
