#pragma once

#include "platform/db/Database.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvixel::db {

// A live query. Contract, for views that bind to it:
// - Create it on the thread that reads it (the main thread). Results arrive there only, through
//   `updated`, never from inside the constructor: the first is the current result, each later
//   one is the complete new result after a committed write that changed one of the observed
//   tables. Writes committed while a fetch runs are folded into one further fetch, so the last
//   result delivered always reflects the last commit.
// - Fetches run in a read of the one serialized connection, on a pool thread, so the main
//   thread never waits for them. A fetch is told the previous result and what the commits since
//   then changed, so it may bring that result up to date instead of reading everything again.
// - A failed fetch ends the observation: `failed` is emitted once with the description, no
//   result follows, and the last result stays readable. `stop()` (or deleting the object) ends
//   it silently; a result already on its way is dropped.
class Observation : public QObject {
  Q_OBJECT

 public:
  ~Observation() override;

  bool isActive() const { return active_; }
  // True once the first result has arrived.
  bool hasResult() const { return current_ != nullptr; }
  void stop();

 signals:
  void updated();
  void failed(const QString& message);

 protected:
  // Gets the previous result (none for the first fetch) and what was committed since it was
  // read (none for the first fetch).
  using ErasedFetch = std::function<std::shared_ptr<const void>(
      Connection&, const std::shared_ptr<const void>& previous, const CommitChanges* since)>;
  Observation(const std::shared_ptr<Database>& database, const QStringList& tables,
              ErasedFetch fetch, QObject* parent);

  std::shared_ptr<const void> current_;

 private:
  struct Shared;
  static void schedule(const std::shared_ptr<Shared>& shared, const CommitChanges* changes);
  static void fetchLoop(const std::shared_ptr<Shared>& shared);
  void deliver(std::shared_ptr<const void> result);
  void fail(const QString& message);

  std::shared_ptr<Shared> shared_;
  bool active_ = true;
};

// An observation whose result is a value of type T (for example a list of records).
template <typename T>
class ValueObservation final : public Observation {
 public:
  ValueObservation(const std::shared_ptr<Database>& database, const QStringList& tables,
                   std::function<T(Connection&)> fetch, QObject* parent = nullptr)
      : Observation(database, tables, erase(std::move(fetch)), parent) {}

  // The latest result; a default T before the first one arrives.
  const T& value() const {
    static const T empty{};
    return current_ ? *static_cast<const T*>(current_.get()) : empty;
  }

 private:
  static ErasedFetch erase(std::function<T(Connection&)> fetch) {
    return [fetch = std::move(fetch)](Connection& connection, const std::shared_ptr<const void>&,
                                      const CommitChanges*) -> std::shared_ptr<const void> {
      return std::make_shared<const T>(fetch(connection));
    };
  }
};

}  // namespace orvixel::db
