/*
 * Runs closures in transactions on one SQLite connection and tells listeners what a commit
 * changed. transact() takes the lock, opens a transaction, or a savepoint for a nested write, and
 * hands the closure a Connection whose prepare() draws statements from a cache in Core. Meanwhile
 * SQLite's update hook gathers changed rowids in Core; after the commit that set is taken, the
 * lock is released and the matching listeners are called.
 */
#include "platform/db/Database.h"

#include "platform/db/StatementPrepared.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvixel::db {

namespace {
// Released statements kept per text; more than this are finalized.
constexpr std::size_t kCachedPerText = 4;

// Reads the connection's last error, so call it before anything else on the handle replaces that
// error.
DatabaseError errorOf(sqlite3* handle, const QString& context = {}) {
  QString message = QString::fromUtf8(sqlite3_errmsg(handle));
  if (!context.isEmpty()) message = context + QStringLiteral(": ") + message;
  return DatabaseError(message, sqlite3_extended_errcode(handle));
}

void execOrThrow(sqlite3* handle, const char* sql) {
  if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw errorOf(handle);
}

// Semicolons count as blank, so "SELECT 1;;" passes as one statement, while a comment after the
// semicolon does not.
bool onlyBlanks(const char* text) {
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != ';')
      return false;
  }
  return true;
}
}  // namespace

bool CommitChanges::mayTouch(const QSet<QString>& watched) const {
  if (!rowidsComplete) return true;
  return std::any_of(watched.begin(), watched.end(),
                     [&](const QString& table) { return rowids.contains(table); });
}

void CommitChanges::merge(const CommitChanges& later) {
  for (auto it = later.rowids.begin(); it != later.rowids.end(); ++it)
    rowids[it.key()].unite(it.value());
  rowidsComplete = rowidsComplete && later.rowidsComplete;
}

struct Database::Core {
  struct Listener {
    QSet<QString> tables;
    std::function<void(const CommitChanges&)> changed;
  };

  explicit Core(sqlite3* db) : handle(db) { sqlite3_update_hook(handle, &Core::onUpdate, this); }
  ~Core() {
    // The cached statements go before the handle they belong to is closed.
    cache.clear();
    sqlite3_close_v2(handle);
  }

  // Called for every row an INSERT, UPDATE or DELETE changes in a table with rowids, the rows
  // of triggers and foreign-key actions included; each such row also counts in the connection's
  // total of changes, which is how rows changed without a call here are noticed.
  static void onUpdate(void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
    auto* core = static_cast<Core*>(self);
    const QString name = QString::fromUtf8(table).toLower();
    core->pending.rowids[name].insert(rowid);
    ++core->hookCalls;
  }

  void beginTracking() {
    pending = CommitChanges();
    hookCalls = 0;
    totalAtBegin = sqlite3_total_changes64(handle);
  }
  CommitChanges takeChanges() {
    // SQLite's total also counts rows the hook was not called for. Emptying a 100-row table with
    // one DELETE can raise the total by 100 without a hook call; 100 > 0 then marks the set as
    // incomplete.
    if (sqlite3_total_changes64(handle) - totalAtBegin > hookCalls) pending.rowidsComplete = false;
    CommitChanges changes = std::move(pending);
    pending = CommitChanges();
    return changes;
  }

  static void release(void* owner, std::unique_ptr<Statement::Prepared> prepared) {
    auto* core = static_cast<Core*>(owner);
    // Keyed by the statement's text; a fifth one with the same text finds the slot full and is
    // destroyed on return.
    auto& slot = core->cache[sqlite3_sql(prepared->stmt)];
    if (slot.size() < kCachedPerText) slot.push_back(std::move(prepared));
  }

  sqlite3* handle;
  std::recursive_mutex mutex;
  int depth = 0;
  bool inRead = false;
  CommitChanges pending;  // of the write under way
  qint64 hookCalls = 0;
  qint64 totalAtBegin = 0;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Statement::Prepared>>> cache;

  std::mutex listenersMutex;
  std::vector<std::weak_ptr<Listener>> listeners;
};

std::shared_ptr<Database> Database::open(const std::optional<QString>& path) {
  const QByteArray name = path ? path->toUtf8() : QByteArray(":memory:");
  sqlite3* handle = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    DatabaseError error = handle ? errorOf(handle, QString::fromUtf8(name))
                                 : DatabaseError(QStringLiteral("out of memory"), rc);
    // A handle can exist even after a failed open and must be closed. The error is built first
    // because its message comes from the handle.
    sqlite3_close_v2(handle);
    throw error;
  }
  auto database = std::make_shared<Database>(Token{}, handle, path);
  sqlite3_extended_result_codes(handle, 1);
  // Another process may hold the file for a moment (an instance quitting while a new one takes
  // over): wait for it rather than fail.
  sqlite3_busy_timeout(handle, 5000);
  // A damaged or foreign file only shows itself at its first read: make it fail here.
  execOrThrow(handle, "PRAGMA schema_version");
  execOrThrow(handle, "PRAGMA foreign_keys = ON");
  database->read([](Connection& connection) {
    Statement check = connection.prepare("PRAGMA foreign_keys");
    if (!check.step() || sqlite3_column_int(check.handle(), 0) != 1)
      throw DatabaseError(QStringLiteral("foreign keys cannot be enforced by this SQLite"));
  });
  return database;
}

Database::Database(Token, sqlite3* handle, std::optional<QString> path)
    : core_(std::make_unique<Core>(handle)), path_(std::move(path)) {}

Database::~Database() = default;

void Database::transact(bool writes, const std::function<void(Connection&)>& body) {
  // The mutex is recursive, so a nested call on the same thread passes while other threads wait. A
  // depth above 0 therefore means this thread is already inside a transaction.
  std::unique_lock lock(core_->mutex);
  Core& core = *core_;
  if (core.depth > 0) {
    if (writes && core.inRead)
      throw DatabaseError(QStringLiteral("a write cannot run inside a read"));
    Connection connection(*this, !writes || core.inRead);
    // A nested read has nothing to undo, so it opens no savepoint; it sees the uncommitted rows of
    // the write around it.
    if (!writes) {
      ++core.depth;
      try {
        body(connection);
      } catch (...) {
        --core.depth;
        throw;
      }
      --core.depth;
      return;
    }
    const std::string savepoint = "nested_write_" + std::to_string(core.depth);
    execOrThrow(core.handle, ("SAVEPOINT " + savepoint).c_str());
    ++core.depth;
    try {
      body(connection);
    } catch (...) {
      --core.depth;
      // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow. Their
      // results are ignored so that the closure's own exception reaches the caller.
      sqlite3_exec(core.handle, ("ROLLBACK TO " + savepoint).c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(core.handle, ("RELEASE " + savepoint).c_str(), nullptr, nullptr, nullptr);
      throw;
    }
    --core.depth;
    execOrThrow(core.handle, ("RELEASE " + savepoint).c_str());
    return;
  }

  core.beginTracking();
  core.inRead = !writes;
  // IMMEDIATE takes the write lock up front, so a wait for another process happens here and not
  // halfway through the closure.
  execOrThrow(core.handle, writes ? "BEGIN IMMEDIATE" : "BEGIN");
  Connection connection(*this, !writes);
  ++core.depth;
  try {
    body(connection);
  } catch (...) {
    --core.depth;
    core.inRead = false;
    sqlite3_exec(core.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  --core.depth;
  core.inRead = false;
  if (sqlite3_exec(core.handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Captured before ROLLBACK overwrites it. The rollback is needed because a failed COMMIT can
    // leave the transaction open.
    DatabaseError error = errorOf(core.handle);
    sqlite3_exec(core.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    throw error;
  }
  // Taken while the lock is held, before another thread's transaction can reset the tracking.
  const CommitChanges changes = core.takeChanges();
  lock.unlock();
  if (changes.rowidsComplete && changes.rowids.isEmpty()) return;

  // Strong references are gathered under the mutex and called after it is released, so a listener
  // may itself call listen(), read or write, and stays alive if its token is dropped meanwhile.
  std::vector<std::shared_ptr<Core::Listener>> toCall;
  {
    std::lock_guard guard(core.listenersMutex);
    std::erase_if(core.listeners, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : core.listeners) {
      auto listener = weak.lock();
      if (listener && changes.mayTouch(listener->tables)) toCall.push_back(listener);
    }
  }
  for (const auto& listener : toCall) listener->changed(changes);
}

Database::ChangeToken Database::listen(const QSet<QString>& tables,
                                       std::function<void(const CommitChanges&)> changed) {
  auto listener = std::make_shared<Core::Listener>();
  for (const QString& table : tables) listener->tables.insert(table.toLower());
  listener->changed = std::move(changed);
  std::lock_guard guard(core_->listenersMutex);
  // Core keeps only a weak reference; the returned token is the owner and must be kept for as long
  // as calls are wanted.
  core_->listeners.push_back(listener);
  return listener;
}

Statement Connection::prepare(std::string_view sql) {
  auto& core = *database_.core_;
  std::unique_ptr<Statement::Prepared> prepared;
  auto it = core.cache.find(std::string(sql));
  if (it != core.cache.end() && !it->second.empty()) {
    // Moved out of the cache, so two uses of one text at the same time get separate statements.
    prepared = std::move(it->second.back());
    it->second.pop_back();
  } else {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(core.handle, sql.data(), int(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
      throw errorOf(core.handle, QString::fromUtf8(sql.data(), qsizetype(sql.size())));
    }
    prepared = std::make_unique<Statement::Prepared>(stmt);
    if (!stmt) throw DatabaseError(QStringLiteral("empty statement"));
    // SQLite compiles the first statement alone and points tail after it: "SELECT 1; SELECT 2"
    // leaves " SELECT 2", which is refused.
    const std::string rest(tail, sql.data() + sql.size() - tail);
    if (!onlyBlanks(rest.c_str()))
      throw DatabaseError(QStringLiteral("one statement at a time: ") +
                          QString::fromUtf8(sql.data(), qsizetype(sql.size())));
  }
  // Checked for cached statements too, since a write may have put one there.
  if (readOnly_ && !sqlite3_stmt_readonly(prepared->stmt)) {
    Database::Core::release(&core, std::move(prepared));
    throw DatabaseError(QStringLiteral("a read cannot run a write: ") +
                        QString::fromUtf8(sql.data(), qsizetype(sql.size())));
  }
  return Statement(std::move(prepared), &core, &Database::Core::release);
}

void Connection::executeScript(std::string_view sql) {
  if (readOnly_) throw DatabaseError(QStringLiteral("a read cannot run a script"));
  // A script may change anything (schema scripts rewrite tables): its rows are not tracked.
  database_.core_->pending.rowidsComplete = false;
  // A string_view need not end in a zero byte, which sqlite3_exec relies on.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(handle(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const QString description = QString::fromUtf8(message ? message : "script failed");
    sqlite3_free(message);
    throw DatabaseError(description, sqlite3_extended_errcode(handle()));
  }
}

qint64 Connection::changes() const {
  return sqlite3_changes64(handle());
}

// The value belongs to the connection, so read it inside the closure that inserted, before another
// thread's insert replaces it.
qint64 Connection::lastInsertRowId() const {
  return sqlite3_last_insert_rowid(handle());
}

sqlite3* Connection::handle() const {
  return database_.core_->handle;
}

}  // namespace orvixel::db
