/*
 * Checks that an observed list of rows keeps matching its query while the database changes, and
 * that commits report the rowids they touched. One query builder feeds both the observations and
 * the expected lists, so the two sides differ only in how they reach a result. The fixture opens a
 * database and creates the tables before each test. An observation catches up with a write through
 * the event loop, so the tests wait for its signal or poll its value before comparing.
 */
#include "platform/db/RowListObservation.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace orvixel::db;

namespace {

struct Item {
  QString name;
  qint64 at = 0;
  QString kind;
  bool operator==(const Item&) const = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Item; it makes a
// failed list comparison print as name@at/kind.
std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << item.name.toStdString() << "@" << item.at << "/" << item.kind.toStdString();
}

// `item` ordered by `at`, newest first, optionally of one kind: the shape of the History query.
RowListQuery<Item> itemQuery(std::optional<QString> kind) {
  // The rowid is selected under the name r because * leaves it out of a table whose primary key is
  // text. Both reads share this lambda, so they build a row the same way.
  const auto entryOf = [](const Statement& s) {
    return RowWithId<Item>{s.integer("r"), Item{s.text("name"), s.integer("at"), s.text("kind")}};
  };
  RowListQuery<Item> query;
  query.table = QStringLiteral("Item");
  // Captures by value, since the query is returned and outlives this function's parameters and
  // locals.
  query.all = [kind, entryOf](Connection& c) {
    // Rows with equal at have no order set here; expected() settles such ties itself.
    Statement s = c.prepare(kind ? "SELECT rowid AS r, * FROM item WHERE kind = ? ORDER BY at DESC"
                                 : "SELECT rowid AS r, * FROM item ORDER BY at DESC");
    if (kind) s.bind(1, *kind);
    QList<RowWithId<Item>> rows;
    while (s.step()) rows.push_back(entryOf(s));
    return rows;
  };
  // Gives nullopt when the rowid is gone. It does not look at kind, so a row that has left the
  // kind still comes back and selects has to turn it down.
  query.one = [entryOf](Connection& c, qint64 rowid) -> std::optional<RowWithId<Item>> {
    Statement s = c.prepare("SELECT rowid AS r, * FROM item WHERE rowid = ?");
    s.bind(1, rowid);
    if (!s.step()) return std::nullopt;
    return entryOf(s);
  };
  // These must say the same as the SQL above: selects repeats the WHERE and before repeats the
  // ORDER BY. The comparison is strict, so two rows at 5 are each not before the other, which is
  // how a tie shows.
  query.selects = [kind](const Item& item) { return !kind || item.kind == *kind; };
  query.before = [](const Item& a, const Item& b) { return a.at > b.at; };
  // The name is the primary key and so unique, and it stays the same when a replace gives the row
  // a new rowid.
  query.key = [](const Item& item) { return item.name; };
  return query;
}

struct RowListObservationTest : ::testing::Test {
  void SetUp() override {
    database = Database::open(std::nullopt);
    database->write([](Connection& c) {
      c.execute(
          "CREATE TABLE item (name TEXT PRIMARY KEY, at INTEGER NOT NULL, kind TEXT NOT NULL)");
      c.execute("CREATE INDEX item_at ON item(at DESC)");
      c.execute("CREATE TABLE other (x INTEGER)");
    });
  }

  // What reading the whole query gives, ties in rowid order.
  QList<Item> expected(const std::optional<QString>& kind) {
    return database->read([&](Connection& c) {
      QList<RowWithId<Item>> rows = itemQuery(kind).all(c);
      // For (at 5, rowid 9), (at 5, rowid 3) and (at 7, rowid 4) this gives rowids 4, 3, 9.
      std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.row.at != b.row.at ? a.row.at > b.row.at : a.rowid < b.rowid;
      });
      QList<Item> items;
      for (const auto& entry : rows) items.push_back(entry.row);
      return items;
    });
  }

  void write(const std::function<void(Connection&)>& body) { database->write(body); }

  std::shared_ptr<Database> database;
};

}  // namespace

TEST_F(RowListObservationTest, CommitsReportTheRowidsTheyChanged) {
  std::vector<CommitChanges> seen;
  // The name is in capitals while the table was created as item and is looked up as item below, so
  // the match has to ignore case.
  auto token = database->listen({QStringLiteral("ITEM")},
                                [&](const CommitChanges& changes) { seen.push_back(changes); });
  write([](Connection& c) {
    c.execute("INSERT INTO item VALUES ('a', 1, 'x')");
    c.execute("INSERT INTO item VALUES ('b', 2, 'x')");
  });
  write([](Connection& c) { c.execute("UPDATE item SET at = 5 WHERE name = 'a'"); });
  write([](Connection& c) { c.execute("INSERT INTO other VALUES (1)"); });  // not listened to
  write([](Connection& c) { c.execute("DELETE FROM item"); });  // empties the table at once
  // The script touches just the other table, yet a report is expected: its changes aren't known by
  // row, so listeners of any table have to be told.
  write([](Connection& c) { c.executeScript("INSERT INTO other VALUES (2); SELECT 1"); });

  // Five writes give four reports, the insert into other being the one left out. There is no wait
  // before this, so the reports have to arrive before write returns.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].rowids.value("item"), (QSet<qint64>{1, 2}));
  EXPECT_TRUE(seen[0].rowidsComplete);
  EXPECT_EQ(seen[1].rowids.value("item"), (QSet<qint64>{1}));
  EXPECT_FALSE(seen[2].rowidsComplete);  // no rowid is reported for a whole-table delete
  EXPECT_FALSE(seen[3].rowidsComplete);  // nor for what a script does
}

// Random writes of every kind; after each the observed lists must settle on exactly what the
// whole query gives. The writes are seeded, so a failure repeats.
TEST_F(RowListObservationTest, FollowsAnySequenceOfWritesExactly) {
  RowListObservation<Item> all(database, itemQuery(std::nullopt));
  RowListObservation<Item> onlyX(database, itemQuery(QStringLiteral("x")));
  std::mt19937 random(20261221);
  // Gives 0 to n - 1.
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // With 40 names, inserts often hit an existing row and updates and deletes often miss, so a step
  // may well change nothing.
  auto name = [&] { return QStringLiteral("n%1").arg(pick(40)); };
  auto kind = [&] { return pick(2) ? QStringLiteral("x") : QStringLiteral("y"); };

  const std::vector<std::function<void()>> steps = {
      [&] {  // one new row; times repeat, so ties are common
        write([&](Connection& c) {
          c.execute("INSERT OR IGNORE INTO item VALUES (?, ?, ?)", name(), qint64(pick(20)),
                    kind());
        });
      },
      [&] {  // a row moves in the order, or into or out of the kind
        write([&](Connection& c) {
          c.execute("UPDATE item SET at = ?, kind = ? WHERE name = ?", qint64(pick(20)), kind(),
                    name());
        });
      },
      [&] { write([&](Connection& c) { c.execute("DELETE FROM item WHERE name = ?", name()); }); },
      [&] {  // a new row under an existing key: the old row goes without a rowid report
        write([&](Connection& c) {
          c.execute("INSERT OR REPLACE INTO item VALUES (?, ?, ?)", name(), qint64(pick(20)),
                    kind());
        });
      },
      [&] {  // a committed write holding a rolled-back savepoint
        write([&](Connection& c) {
          c.execute("INSERT OR IGNORE INTO item VALUES (?, ?, ?)", name(), qint64(pick(20)),
                    kind());
          // The exception is caught inside the outer write, so the inner delete is undone while
          // the outer insert still commits.
          try {
            database->write([&](Connection& inner) {
              inner.execute("DELETE FROM item WHERE name = ?", name());
              throw std::runtime_error("undo");
            });
          } catch (const std::runtime_error&) {
          }
        });
      },
      [&] {  // a write that fails leaves no change behind
        // Here the exception leaves the write itself, so the whole delete is rolled back.
        try {
          write([&](Connection& c) {
            c.execute("DELETE FROM item");
            throw std::runtime_error("undo");
          });
        } catch (const std::runtime_error&) {
        }
      },
      [&] {  // more rows than are worth reading one by one
        write([&](Connection& c) {
          // These names lie outside n0 to n39, so only the whole-table delete removes them; a
          // second bulk write before that adds nothing.
          for (int i = 0; i < 300; ++i)
            c.execute("INSERT OR IGNORE INTO item VALUES (?, ?, ?)",
                      QStringLiteral("bulk%1").arg(i), qint64(pick(20)), kind());
        });
      },
      [&] {
        if (pick(4) == 0) write([](Connection& c) { c.execute("DELETE FROM item"); });
      },
  };

  for (int round = 0; round < 150; ++round) {
    const int step = pick(int(steps.size()));
    // The 6 is the position of the bulk write in steps and must follow it if the list is
    // reordered.
    if (step == 6 && pick(10) != 0) continue;  // bulk writes now and then only
    steps[size_t(step)]();
    const QList<Item> wantAll = expected(std::nullopt);
    const QList<Item> wantX = expected(QStringLiteral("x"));
    // qWaitFor runs the event loop between checks, which lets the observations catch up. After a
    // step that changed nothing it can succeed on the first check.
    const bool settled =
        QTest::qWaitFor([&] { return all.value() == wantAll && onlyX.value() == wantX; }, 3000);
    ASSERT_TRUE(settled) << "after round " << round << " (step " << step << ")\n"
                         << ::testing::PrintToString(all.value()) << "\nwanted\n"
                         << ::testing::PrintToString(wantAll);
  }
  EXPECT_TRUE(all.isActive());
}

TEST_F(RowListObservationTest, ReadsOnlyTheChangedRowsOfALongList) {
  write([](Connection& c) {
    for (int i = 0; i < 2000; ++i)
      c.execute("INSERT INTO item VALUES (?, ?, 'x')", QStringLiteral("r%1").arg(i), qint64(i));
  });
  int readsOfAll = 0;
  RowListQuery<Item> counted = itemQuery(std::nullopt);
  // The original function is copied into inner before the assignment replaces it; calling
  // counted.all from the new lambda would call itself without end.
  counted.all = [inner = counted.all, &readsOfAll](Connection& c) {
    ++readsOfAll;
    return inner(c);
  };
  RowListObservation<Item> observed(database, counted);
  QSignalSpy updates(&observed, &Observation::updated);
  // This first update is the initial read. wait counts only signals that arrive while it runs, so
  // each write below has its own.
  ASSERT_TRUE(updates.wait(2000));
  write([](Connection& c) { c.execute("INSERT INTO item VALUES ('newest', 5000, 'x')"); });
  ASSERT_TRUE(updates.wait(2000));
  write([](Connection& c) { c.execute("DELETE FROM item WHERE name = 'r10'"); });
  ASSERT_TRUE(updates.wait(2000));
  // One full read, the initial one: the insert and the delete had to be handled without another.
  // expected() builds a query of its own, so it isn't counted.
  EXPECT_EQ(readsOfAll, 1);
  EXPECT_EQ(observed.value(), expected(std::nullopt));
  EXPECT_EQ(observed.value().front().name, "newest");
}
