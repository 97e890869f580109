#pragma once

#include "platform/db/Observation.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

namespace orvixel::db {

// A row of an observed list with the rowid it was read from.
template <typename Row>
struct RowWithId {
  qint64 rowid = 0;
  Row row;
};

// An ordered query over one table with rowids, in the three forms a list observation needs.
template <typename Row>
struct RowListQuery {
  // The table whose rows the query selects (compared without case).
  QString table;
  // Every row the query selects.
  std::function<QList<RowWithId<Row>>(Connection&)> all;
  // The table's row with this rowid, whether or not the query selects it.
  std::function<std::optional<RowWithId<Row>>(Connection&, qint64 rowid)> one;
  // Whether the query selects a row of the table (its WHERE clause).
  std::function<bool(const Row&)> selects;
  // The query's order as a strict weak ordering; rows it leaves tied keep the order of their
  // rowids, so the list has one order only.
  std::function<bool(const Row&, const Row&)> before;
  // The row's unique key: a row read again under a new rowid replaces the one with its key.
  std::function<QString(const Row&)> key;
};

// The rows of an observed query, in its order, with their rowids.
template <typename Row>
struct RowList {
  QList<Row> rows;
  QList<qint64> rowids;
};

// An observation of a RowListQuery whose value is the list of rows. After a commit that named
// the rows it changed, only those rows are read again and moved into place, so a new capture in
// a list of thousands costs a few row reads instead of the whole query; a commit whose changes
// are not all known, or that changed many rows, reads the whole query again. Either way the
// value is the list the whole query would give, in the order of `before`.
template <typename Row>
class RowListObservation final : public Observation {
 public:
  // More changed rows than this read the whole query again.
  static constexpr qsizetype kMaxRowsRead = 256;

  RowListObservation(const std::shared_ptr<Database>& database, RowListQuery<Row> query,
                     QObject* parent = nullptr)
      : Observation(database, {query.table}, erase(query), parent) {}

  // The latest rows; empty before the first result arrives.
  const QList<Row>& value() const {
    static const QList<Row> empty;
    return current_ ? static_cast<const RowList<Row>*>(current_.get())->rows : empty;
  }

 private:
  using List = RowList<Row>;

  static ErasedFetch erase(const RowListQuery<Row>& query) {
    return [query](Connection& connection, const std::shared_ptr<const void>& previous,
                   const CommitChanges* since) -> std::shared_ptr<const void> {
      const QString table = query.table.toLower();
      if (previous && since) {
        const QSet<qint64> changed = since->rowids.value(table);
        if (since->rowidsComplete && changed.isEmpty()) return previous;
        if (since->rowidsComplete && changed.size() <= kMaxRowsRead) {
          const auto& old = *static_cast<const List*>(previous.get());
          return std::make_shared<const List>(update(query, connection, old, changed));
        }
      }
      return std::make_shared<const List>(readAll(query, connection));
    };
  }

  static bool ordered(const RowListQuery<Row>& query, const Row& a, qint64 aRowid, const Row& b,
                      qint64 bRowid) {
    if (query.before(a, b)) return true;
    if (query.before(b, a)) return false;
    return aRowid < bRowid;
  }

  static List readAll(const RowListQuery<Row>& query, Connection& connection) {
    QList<RowWithId<Row>> rows = query.all(connection);
    const auto less = [&](const RowWithId<Row>& a, const RowWithId<Row>& b) {
      return ordered(query, a.row, a.rowid, b.row, b.rowid);
    };
    if (!std::is_sorted(rows.begin(), rows.end(), less))
      std::stable_sort(rows.begin(), rows.end(), less);
    List list;
    list.rows.reserve(rows.size());
    list.rowids.reserve(rows.size());
    for (auto& entry : rows) {
      list.rowids.push_back(entry.rowid);
      list.rows.push_back(std::move(entry.row));
    }
    return list;
  }

  // `old` without the changed rows, then each changed row the query still selects put back in
  // its place.
  static List update(const RowListQuery<Row>& query, Connection& connection, const List& old,
                     const QSet<qint64>& changed) {
    QList<RowWithId<Row>> fresh;
    QSet<QString> freshKeys;
    for (qint64 rowid : changed) {
      if (auto entry = query.one(connection, rowid)) {
        // Its key leaves the list even when the row no longer belongs in it.
        freshKeys.insert(query.key(entry->row));
        if (query.selects(entry->row)) fresh.push_back(std::move(*entry));
      }
    }
    List list;
    list.rows.reserve(old.rows.size() + fresh.size());
    list.rowids.reserve(old.rows.size() + fresh.size());
    for (qsizetype i = 0; i < old.rows.size(); ++i) {
      if (changed.contains(old.rowids[i])) continue;
      if (!freshKeys.isEmpty() && freshKeys.contains(query.key(old.rows[i]))) continue;
      list.rows.push_back(old.rows[i]);
      list.rowids.push_back(old.rowids[i]);
    }
    for (auto& entry : fresh) insertInPlace(query, list, std::move(entry));
    return list;
  }

  static void insertInPlace(const RowListQuery<Row>& query, List& list, RowWithId<Row> entry) {
    // Binary search for the first kept row that comes after the new one.
    qsizetype low = 0, high = list.rows.size();
    while (low < high) {
      const qsizetype middle = (low + high) / 2;
      if (ordered(query, list.rows[middle], list.rowids[middle], entry.row, entry.rowid))
        low = middle + 1;
      else
        high = middle;
    }
    list.rowids.insert(low, entry.rowid);
    list.rows.insert(low, std::move(entry.row));
  }
};

}  // namespace orvixel::db
