#pragma once

#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

struct sqlite3;

namespace orvixel::db {

class Database;

// What one committed write changed, as its listeners are told.
struct CommitChanges {
  // Per table (lower-cased), the rowid of every row inserted, updated or deleted. It may list
  // more than changed (rows of a savepoint rolled back inside the write), never less while
  // `rowidsComplete` holds, with one exception SQLite makes: a row that an OR REPLACE conflict
  // removes is not listed (the row that replaced it is).
  QHash<QString, QSet<qint64>> rowids;
  // False when some change left no rowid behind (a script, a table without rowids, a DELETE
  // that emptied a whole table at once): `rowids` is then incomplete, and every listener is
  // called.
  bool rowidsComplete = true;

  // Whether a listener watching `watched` (lower-cased names) must be told.
  bool mayTouch(const QSet<QString>& watched) const;
  // Adds what `later` changed, as if both had been one write.
  void merge(const CommitChanges& later);
};

// The handle a read or write closure receives. It is only valid inside that closure, on the
// thread running it; everything it runs belongs to the closure's transaction.
class Connection {
 public:
  // Prepares (or takes from the cache) the statement. Values are always bound, never formatted
  // into the text. Inside a read, a statement that would write throws.
  Statement prepare(std::string_view sql);
  // Prepares, binds the arguments in order, steps to the end; returns the rows changed.
  template <typename... Args>
  qint64 execute(std::string_view sql, const Args&... args) {
    Statement statement = prepare(sql);
    statement.bindAll(args...);
    statement.run();
    return changes();
  }
  // Runs several argument-free statements separated by ";" (schema scripts).
  void executeScript(std::string_view sql);

  qint64 changes() const;
  qint64 lastInsertRowId() const;
  bool isReadOnly() const { return readOnly_; }
  sqlite3* handle() const;

 private:
  friend class Database;
  Connection(Database& database, bool readOnly) : database_(database), readOnly_(readOnly) {}
  Database& database_;
  bool readOnly_;
};

// One serialized connection to an SQLite database, with foreign keys on and nothing else set.
// Every use goes through `read` or `write`, which take the connection's lock, so they are safe
// from any thread and run one at a time in the order they get the lock; the calling thread waits.
// A closure that throws rolls its transaction back and the exception reaches the caller.
// A read or write may be nested inside a write on the same thread (a nested write becomes a
// savepoint); a write inside a read throws.
class Database : public std::enable_shared_from_this<Database> {
  struct Token {};

 public:
  // Opens (creating when missing) the database file at `path`; without a path, a fresh
  // in-memory database that disappears with this object. Throws DatabaseError.
  static std::shared_ptr<Database> open(const std::optional<QString>& path);
  Database(Token, sqlite3* handle, std::optional<QString> path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::optional<QString>& path() const { return path_; }

  template <typename F>
  auto read(F&& fn) {
    return run(false, std::forward<F>(fn));
  }
  // Runs in a transaction, committed when `fn` returns, rolled back when it throws.
  template <typename F>
  auto write(F&& fn) {
    return run(true, std::forward<F>(fn));
  }

  // Calls `changed` after every committed write that inserted, updated or deleted rows of one of
  // `tables` (names compared without case), or whose changes are not all known, on the thread
  // that committed, after the lock is released. Listening stops when the returned token is
  // released.
  using ChangeToken = std::shared_ptr<void>;
  ChangeToken listen(const QSet<QString>& tables,
                     std::function<void(const CommitChanges&)> changed);

 private:
  friend class Connection;
  struct Core;

  template <typename F>
  auto run(bool writes, F&& fn) {
    using R = std::invoke_result_t<F&, Connection&>;
    if constexpr (std::is_void_v<R>) {
      transact(writes, [&](Connection& connection) { fn(connection); });
    } else {
      std::optional<R> result;
      transact(writes, [&](Connection& connection) { result.emplace(fn(connection)); });
      return std::move(*result);
    }
  }
  void transact(bool writes, const std::function<void(Connection&)>& body);

  std::unique_ptr<Core> core_;
  std::optional<QString> path_;
};

}  // namespace orvixel::db
