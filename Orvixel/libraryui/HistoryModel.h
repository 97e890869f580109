#pragma once

#include "Orvixel/library/CaptureRecord.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace orvixel {

// The rows the History grid shows, newest first. A new result of the observed query is applied
// as the smallest set of row removals, insertions and changes when it keeps the old order (new
// captures on top, deletions, upload states), so the view keeps its scroll position and repaints
// only what changed; any other reordering resets the model.
class HistoryModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { RecordRole = Qt::UserRole + 1, IdRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const QList<CaptureRecord>& records() const { return records_; }
  const CaptureRecord& record(int row) const { return records_.at(row); }
  // The row of the capture `id`, or -1.
  int rowOf(const QString& id) const;

  void setRecords(QList<CaptureRecord> records);

 private:
  bool applyInPlace(const QList<CaptureRecord>& records);
  void removeMissing(const QSet<QString>& keep, int head, int oldEnd, QStringList& removedIds);
  void insertAndUpdate(const QList<CaptureRecord>& next, int head, int newEnd);
  void reindex(const QStringList& removedIds, int head, int oldEnd, int newEnd);
  void rebuildIndex();

  QList<CaptureRecord> records_;
  QHash<QString, int> rowById_;
};

}  // namespace orvixel
