/*
 * Checks that an observation runs its query again after commits that touch its tables and hands
 * over each result on the main thread. The fixture provides an in-memory database with a watched
 * and an unwatched table, and an observation that counts the watched rows. Results arrive only
 * while the event loop runs, so QSignalSpy::wait both drives delivery and measures it; a wait that
 * times out is how the tests show that nothing came.
 */
#include "platform/db/Observation.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace orvixel::db;

namespace {

struct ObservationTest : ::testing::Test {
  void SetUp() override {
    database = Database::open(std::nullopt);
    database->write([](Connection& c) {
      c.execute("CREATE TABLE watched (x INTEGER)");
      c.execute("CREATE TABLE other (x INTEGER)");
    });
  }
  std::unique_ptr<ValueObservation<qint64>> observeCount() {
    return std::make_unique<ValueObservation<qint64>>(
        database, QStringList{QStringLiteral("watched")}, [](Connection& c) {
          Statement s = c.prepare("SELECT count(*) AS n FROM watched");
          s.step();
          return s.integer("n");
        });
  }
  void insert(const char* table) {
    // A table name cannot be a bound parameter, so it is joined into the SQL; the callers pass
    // fixed names.
    database->write(
        [&](Connection& c) { c.execute(std::string("INSERT INTO ") + table + " VALUES (1)"); });
  }
  std::shared_ptr<Database> database;
};

}  // namespace

TEST_F(ObservationTest, DeliversCurrentResultThenOnePerCommittedChange) {
  insert("watched");
  auto observation = observeCount();
  QSignalSpy updates(observation.get(), &Observation::updated);
  bool offMainThread = false;
  // Without a context object the lambda runs directly in the thread that emits the signal, so it
  // sees where delivery really happens.
  QObject::connect(observation.get(), &Observation::updated, [&] {
    offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
  });
  EXPECT_FALSE(observation->hasResult());  // never from inside the constructor
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(observation->value(), 1);

  insert("watched");
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(observation->value(), 2);

  // Neither another table nor a rolled-back write produces a result.
  insert("other");
  EXPECT_THROW(database->write([](Connection& c) {
    c.execute("INSERT INTO watched VALUES (2)");
    throw std::runtime_error("undo");
  }),
               std::runtime_error);
  EXPECT_FALSE(updates.wait(300));
  EXPECT_EQ(updates.count(), 2);
  EXPECT_FALSE(offMainThread);
}

TEST_F(ObservationTest, WritesFromOtherThreadsStillArriveOnTheMainThread) {
  auto observation = observeCount();
  QSignalSpy updates(observation.get(), &Observation::updated);
  ASSERT_TRUE(updates.wait(2000));
  std::thread writer([&] { insert("watched"); });
  // The main thread is blocked here while the other one commits, so a write that waited for the
  // main thread would hang.
  writer.join();
  ASSERT_TRUE(updates.wait(2000));
  EXPECT_EQ(observation->value(), 1);
}

TEST_F(ObservationTest, BurstOfWritesEndsWithTheLatestResult) {
  auto observation = observeCount();
  QSignalSpy updates(observation.get(), &Observation::updated);
  // No events are processed during the loop, so several commits may be answered by one result.
  // Only the final value is fixed, not the number of updates.
  for (int i = 0; i < 50; ++i) insert("watched");
  for (int i = 0; i < 100 && observation->value() != 50; ++i) updates.wait(100);
  EXPECT_EQ(observation->value(), 50);
}

TEST_F(ObservationTest, FailureEndsTheObservationKeepingTheLastResult) {
  auto observation = observeCount();
  QSignalSpy updates(observation.get(), &Observation::updated);
  QSignalSpy failures(observation.get(), &Observation::failed);
  ASSERT_TRUE(updates.wait(2000));
  database->write([](Connection& c) {
    // The insert makes this commit concern the watched table, and the rename in the same
    // transaction makes the query that follows fail. The value therefore stays at the 0 fetched
    // earlier.
    c.execute("INSERT INTO watched VALUES (1)");
    c.execute("ALTER TABLE watched RENAME TO gone");
  });
  ASSERT_TRUE(failures.wait(2000));
  EXPECT_FALSE(observation->isActive());
  EXPECT_EQ(observation->value(), 0);
  // With the table back the query would work again, so silence after the next insert shows that a
  // failed observation does not restart.
  database->write([](Connection& c) { c.execute("CREATE TABLE watched (x INTEGER)"); });
  insert("watched");
  EXPECT_FALSE(updates.wait(300));
  EXPECT_EQ(failures.count(), 1);
}

TEST_F(ObservationTest, DeletedOrStoppedObservationReceivesNothing) {
  auto stopped = observeCount();
  QSignalSpy stoppedUpdates(stopped.get(), &Observation::updated);
  // Stopped before the event loop has run, so not even the first result may be delivered.
  stopped->stop();
  {
    auto deleted = observeCount();
    insert("watched");
  }  // deleted with a fetch possibly in flight
  // Commits after the second observation is gone. The wait below also gives late work for it time
  // to surface.
  insert("watched");
  EXPECT_FALSE(stoppedUpdates.wait(300));
}
