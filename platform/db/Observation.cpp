/*
 * Runs a fetch on a pool thread after each relevant commit and hands the result to the
 * observation's own thread through the Qt event loop. The constructor and the database listener
 * both enter through schedule(), which keeps at most one fetchLoop() running; that loop posts to
 * deliver() or fail(). What both threads touch sits in a reference-counted Shared, so a running
 * loop can outlive the Observation.
 */
#include "platform/db/Observation.h"

#include "platform/core/Tasks.h"

#include <QMetaObject>

#include <mutex>

namespace orvixel::db {

struct Observation::Shared {
  std::mutex mutex;
  Observation* target = nullptr;  // cleared when the observation ends
  std::weak_ptr<Database> database;
  ErasedFetch fetch;
  bool running = false;
  // Set when a commit arrives during a fetch; it sends the running loop round once more instead of
  // starting a second one.
  bool dirty = false;
  // Written by the fetch loop only: the last result it read.
  std::shared_ptr<const void> last;
  // What was committed since `last` was read; guarded by `mutex`.
  CommitChanges since;
  Database::ChangeToken listening;
};

Observation::Observation(const std::shared_ptr<Database>& database, const QStringList& tables,
                         ErasedFetch fetch, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->target = this;
  shared_->database = database;
  shared_->fetch = std::move(fetch);
  std::weak_ptr<Shared> weak = shared_;
  QSet<QString> tableSet(tables.begin(), tables.end());
  shared_->listening = database->listen(tableSet, [weak](const CommitChanges& changes) {
    if (auto shared = weak.lock()) schedule(shared, &changes);
  });
  // Scheduled after listening has begun, so a commit between the two steps is not missed.
  schedule(shared_, nullptr);
}

Observation::~Observation() {
  stop();
}

void Observation::stop() {
  active_ = false;
  // Declared outside the locked block so that the token is destroyed after the mutex, which
  // schedule() also takes, has been released.
  Database::ChangeToken listening;
  {
    std::lock_guard guard(shared_->mutex);
    shared_->target = nullptr;
    listening = std::move(shared_->listening);
  }
}

void Observation::schedule(const std::shared_ptr<Shared>& shared, const CommitChanges* changes) {
  {
    std::lock_guard guard(shared->mutex);
    if (!shared->target) return;
    if (changes) shared->since.merge(*changes);
    if (shared->running) {
      shared->dirty = true;
      return;
    }
    shared->running = true;
  }
  threadPool(Priority::UserInitiated).start([shared] { fetchLoop(shared); });
}

void Observation::fetchLoop(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::shared_ptr<const void> result;
    QString failure;
    CommitChanges since;
    {
      // Changes are taken before the read. A commit landing in between is then seen by the read
      // and reported again next round; taken afterwards, its changes would be cleared without
      // having been read.
      std::lock_guard guard(shared->mutex);
      std::swap(since, shared->since);
    }
    if (auto database = shared->database.lock()) {
      try {
        result = database->read([&](Connection& connection) {
          return shared->fetch(connection, shared->last, shared->last ? &since : nullptr);
        });
        shared->last = result;
      } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
      }
    } else {
      failure = QStringLiteral("the database is closed");
    }

    std::lock_guard guard(shared->mutex);
    Observation* target = shared->target;
    if (!target) {
      shared->running = false;
      return;
    }
    // Posted under the lock, so the target cannot be destroyed in between; once it is, Qt
    // drops the posted call with it.
    if (!failure.isEmpty()) {
      shared->running = false;
      QMetaObject::invokeMethod(
          target, [target, failure] { target->fail(failure); }, Qt::QueuedConnection);
      return;
    }
    QMetaObject::invokeMethod(
        target, [target, result] { target->deliver(result); }, Qt::QueuedConnection);
    // Tested under the lock schedule() uses, so no commit can set `dirty` between this test and
    // clearing `running`.
    if (!shared->dirty) {
      shared->running = false;
      return;
    }
    shared->dirty = false;
  }
}

void Observation::deliver(std::shared_ptr<const void> result) {
  if (!active_) return;
  current_ = std::move(result);
  emit updated();
}

void Observation::fail(const QString& message) {
  if (!active_) return;
  stop();
  emit failed(message);
}

}  // namespace orvixel::db
