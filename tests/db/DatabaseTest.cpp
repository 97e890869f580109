/*
 * Tests the SQLite wrapper and the migrator built on it, through the same read and write closures
 * that callers use. A write closure is a transaction that commits when it returns and rolls back
 * when it throws; a read closure may not change anything. Most checks put rows in with one write
 * and look at them in a later read, so they see committed data only. The tests use a private
 * in-memory database unless the file itself matters, as it does for reopening and for files that
 * cannot be opened.
 */
#include "platform/db/Database.h"
#include "platform/db/Migrator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace orvixel::db;

namespace {

std::shared_ptr<Database> memoryWithTables() {
  // No path means an in-memory database, so each test starts empty and leaves nothing on disk.
  auto database = Database::open(std::nullopt);
  database->write([](Connection& c) {
    c.execute("CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, at DATETIME, n INTEGER)");
    c.execute("CREATE TABLE child (item_id INTEGER NOT NULL REFERENCES item(id))");
  });
  return database;
}

qint64 itemCount(Database& database) {
  return database.read([&](Connection& c) {
    // Columns are read by name, so the count needs the alias n. step() must come first, since it
    // moves the statement onto the row.
    Statement s = c.prepare("SELECT count(*) AS n FROM item");
    s.step();
    return s.integer("n");
  });
}

}  // namespace

TEST(Database, ForeignKeysAreEnforced) {
  auto database = memoryWithTables();
  try {
    // The item table is empty, so 42 refers to nothing. SQLite leaves foreign keys unchecked
    // unless a connection turns them on, so this also shows that open does so.
    database->write([](Connection& c) { c.execute("INSERT INTO child VALUES (?)", 42); });
    FAIL() << "a dangling reference was accepted";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isConstraintViolation()) << error.what();
  }
}

TEST(Database, FailedWritesRollBack) {
  auto database = memoryWithTables();
  EXPECT_THROW(database->write([](Connection& c) {
    c.execute("INSERT INTO item (id) VALUES (?)", 1);
    throw std::runtime_error("caller failed");
  }),
               std::runtime_error);
  // Here SQL fails instead of the caller: the second insert repeats key 2, and the first, valid
  // one has to go as well. The count of 0 below covers both failed writes.
  EXPECT_THROW(database->write([](Connection& c) {
    c.execute("INSERT INTO item (id) VALUES (?)", 2);
    c.execute("INSERT INTO item (id) VALUES (?)", 2);
  }),
               DatabaseError);
  EXPECT_EQ(itemCount(*database), 0);

  // A nested write that fails undoes only itself; the outer write still commits.
  database->write([&](Connection& c) {
    c.execute("INSERT INTO item (id) VALUES (?)", 3);
    // The exception is caught here, inside the outer closure, so the outer write never sees it.
    // Row 4 is undone and row 3 is kept, which gives the count of 1.
    EXPECT_THROW(database->write([](Connection& inner) {
      inner.execute("INSERT INTO item (id) VALUES (?)", 4);
      throw std::runtime_error("inner failed");
    }),
                 std::runtime_error);
  });
  EXPECT_EQ(itemCount(*database), 1);
}

TEST(Database, ReadsCannotWrite) {
  auto database = memoryWithTables();
  EXPECT_THROW(database->read([](Connection& c) { c.execute("INSERT INTO item (id) VALUES (1)"); }),
               DatabaseError);
  // The inner write is empty, so the error can only come from asking for a write inside a read,
  // not from any SQL.
  EXPECT_THROW(database->read([&](Connection&) { database->write([](Connection&) {}); }),
               DatabaseError);
  EXPECT_EQ(itemCount(*database), 0);
}

TEST(Database, BoundTextIsNeverSql) {
  auto database = memoryWithTables();
  // Pasted into the statement, the quote would end the literal, DROP TABLE would run and the
  // dashes would hide the rest. As a bound value it must come back character for character.
  const QString hostile = QStringLiteral("x'); DROP TABLE item; --");
  database->write(
      [&](Connection& c) { c.execute("INSERT INTO item (id, name) VALUES (?, ?)", 1, hostile); });
  const QString stored = database->read([](Connection& c) {
    Statement s = c.prepare("SELECT name FROM item WHERE id = 1");
    s.step();
    return s.text("name");
  });
  EXPECT_EQ(stored, hostile);
  // SQLite compiles only the first statement of a text and leaves the rest over, so a second
  // statement has to be detected and refused.
  EXPECT_THROW(database->write([](Connection& c) { c.prepare("SELECT 1; SELECT 2"); }),
               DatabaseError);
}

TEST(Database, ColumnsAreReadByNameWithStrictTypes) {
  auto database = memoryWithTables();
  database->write([](Connection& c) {
    c.execute("INSERT INTO item (id, name, n) VALUES (?, ?, ?)", 1, QStringLiteral("é"), nullptr);
    // SQLite's own integer read would turn the text "12" into 12. Stored as text here, it shows
    // that the wrapper checks the type first.
    c.execute("INSERT INTO item (id, name, n) VALUES (?, ?, ?)", 2, QStringLiteral("12"), 7);
  });
  database->read([](Connection& c) {
    Statement s = c.prepare("SELECT * FROM item ORDER BY id");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text("name"), QStringLiteral("é"));
    EXPECT_EQ(s.optionalInteger("n"), std::nullopt);
    EXPECT_THROW(s.integer("n"), DatabaseError);     // NULL is not an integer
    EXPECT_THROW(s.text("missing"), DatabaseError);  // no such column
    ASSERT_TRUE(s.step());
    EXPECT_THROW(s.integer("name"), DatabaseError);  // text "12" is not an integer
    EXPECT_EQ(s.integer("n"), 7);
    EXPECT_FALSE(s.step());
  });
}

// Lookups are tuned for reading a row's columns in one order; any other order must still find
// each column.
TEST(Database, ColumnsAreFoundInAnyReadingOrder) {
  auto database = memoryWithTables();
  database->write([](Connection& c) {
    c.execute("INSERT INTO item (id, name, n) VALUES (?, ?, ?)", 3, QStringLiteral("x"), 9);
  });
  database->read([](Connection& c) {
    Statement s = c.prepare("SELECT id, name, n FROM item");
    ASSERT_TRUE(s.step());
    // The reads go from the last column to the first, forward, repeat one and go back. The second
    // pass begins right after a lookup of a missing column, so a failed search must not disturb
    // the next one.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(s.integer("n"), 9);
      EXPECT_EQ(s.integer("id"), 3);
      EXPECT_EQ(s.text("name"), QStringLiteral("x"));
      EXPECT_EQ(s.text("name"), QStringLiteral("x"));
      EXPECT_EQ(s.integer("id"), 3);
      EXPECT_FALSE(s.isNull("n"));
      EXPECT_EQ(s.optionalInteger("n"), 9);
      EXPECT_FALSE(s.hasColumn("missing"));
    }
  });
}

// Repeated texts may share one decoded string; each row must still read its own value.
TEST(Database, RepeatedAndChangingTextsReadPerRow) {
  auto database = memoryWithTables();
  // A repeat, a change to empty, a change to non-ASCII text and a return to the first value: a
  // shared string kept too long would show up as the wrong name in one of these rows.
  const QStringList names{"same", "same", "", "é", "same"};
  database->write([&](Connection& c) {
    for (int i = 0; i < names.size(); ++i)
      c.execute("INSERT INTO item (id, name) VALUES (?, ?)", i, names[i]);
  });
  database->read([&](Connection& c) {
    Statement s = c.prepare("SELECT name FROM item ORDER BY id");
    for (const QString& expected : names) {
      ASSERT_TRUE(s.step());
      const QString name = s.text("name");
      EXPECT_EQ(name, expected);
      // An empty text must stay distinct from SQL NULL, so the string is empty but not null.
      EXPECT_FALSE(name.isNull());
    }
  });
}

TEST(Database, DatesAreStoredAsUtcMillisecondText) {
  auto database = memoryWithTables();
  // The zone is 3600 seconds, or one hour, ahead of UTC, so 14:05:09.123 here has to be stored as
  // 13:05:09.123.
  const QDateTime local(QDate(2025, 1, 31), QTime(14, 5, 9, 123), QTimeZone(3600));
  database->write([&](Connection& c) {
    c.execute("INSERT INTO item (id, at) VALUES (?, ?)", 1, local);
    c.execute("INSERT INTO item (id, at) VALUES (?, ?)", 2, QStringLiteral("not a date"));
  });
  database->read([&](Connection& c) {
    Statement s = c.prepare("SELECT id, at, typeof(at) AS type FROM item ORDER BY id");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text("type"), QStringLiteral("text"));
    EXPECT_EQ(s.text("at"), QStringLiteral("2025-01-31 13:05:09.123"));
    EXPECT_EQ(s.date("at"), local);
    // QDateTime compares moments, so the check above would pass in any zone; the time spec has to
    // be tested on its own.
    EXPECT_EQ(s.date("at").timeSpec(), Qt::UTC);
    ASSERT_TRUE(s.step());
    EXPECT_THROW(s.date("at"), DatabaseError);
  });
}

TEST(Database, OnlyTheStoredDateFormsParse) {
  EXPECT_EQ(parseStoredDate("2025-01-31 13:05:09"),
            QDateTime(QDate(2025, 1, 31), QTime(13, 5, 9), Qt::UTC));
  // The fraction is read as milliseconds, so .007 is 7 ms.
  EXPECT_EQ(parseStoredDate("2025-01-31 13:05:09.007"),
            QDateTime(QDate(2025, 1, 31), QTime(13, 5, 9, 7), Qt::UTC));
  // In order: a day that does not exist, a T as separator, missing seconds, a fraction without
  // three digits, an hour past 23 and a letter in the year.
  for (const char* bad :
       {"2025-02-30 00:00:00", "2025-01-31T13:05:09", "2025-01-31 13:05", "2025-01-31 13:05:09.5",
        "2025-01-31 25:00:00.000", "x025-01-31 13:05:09"})
    EXPECT_EQ(parseStoredDate(bad), std::nullopt) << bad;
}

TEST(Database, SerializesWritersFromManyThreads) {
  auto database = memoryWithTables();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        database->write([&](Connection& c) {
          // Each thread has its own range of ids, such as 7000 to 7199 for t = 7, so no insert can
          // fail on a duplicate key. Eight threads with 200 rows each give the 1600 counted below.
          c.execute("INSERT INTO item (id, n) VALUES (?, ?)", t * 1000 + i, i);
        });
        database->read([](Connection& c) { c.prepare("SELECT count(*) FROM item").step(); });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(itemCount(*database), 1600);
}

TEST(Database, UnopenableFileThrows) {
  QTemporaryDir dir;
  EXPECT_THROW(Database::open(dir.filePath(QStringLiteral("missing/folder/x.sqlite"))),
               DatabaseError);
  QFile garbage(dir.filePath(QStringLiteral("garbage.sqlite")));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  // SQLite does not look at a file's header until it first uses it, so open must touch the content
  // to notice that this is no database.
  garbage.write(QByteArray(4096, 'x'));
  garbage.close();
  EXPECT_THROW(Database::open(garbage.fileName()), DatabaseError);
}

TEST(Migrator, AppliesEachOnceInRegistrationOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m.sqlite"));
  std::vector<QString> ran;
  auto migrator = [&](bool withThird) {
    Migrator m;
    // "b" is registered before "a", so sorting by name would give a different order from the one
    // expected.
    m.registerMigration(QStringLiteral("b"), [&](Connection& c) {
      ran.push_back("b");
      c.execute("CREATE TABLE tb (x)");
    });
    m.registerMigration(QStringLiteral("a"), [&](Connection& c) {
      ran.push_back("a");
      c.execute("CREATE TABLE ta (x)");
    });
    if (withThird) {
      m.registerMigration(QStringLiteral("c"), [&](Connection& c) {
        ran.push_back("c");
        c.execute("CREATE TABLE tc (x)");
      });
    }
    return m;
  };
  {
    // Closing the database at the end of this block means the next one can know what was applied
    // only from the file.
    auto database = Database::open(path);
    EXPECT_EQ(migrator(false).migrate(*database), (QStringList{"b", "a"}));
  }
  {
    auto database = Database::open(path);
    EXPECT_EQ(migrator(true).migrate(*database), QStringList{"c"});
    // A new migrator on the same database finds all three applied and runs none, so ran still
    // holds each name once.
    EXPECT_EQ(migrator(true).migrate(*database), QStringList{});
    EXPECT_EQ(Migrator::appliedIdentifiers(*database), (QStringList{"b", "a", "c"}));
  }
  EXPECT_EQ(ran, (std::vector<QString>{"b", "a", "c"}));
}

TEST(Migrator, FailedMigrationLeavesNoTraceAndStopsTheRest) {
  auto database = Database::open(std::nullopt);
  Migrator m;
  m.registerMigration(QStringLiteral("good"),
                      [](Connection& c) { c.execute("CREATE TABLE g (x)"); });
  m.registerMigration(QStringLiteral("bad"), [](Connection& c) {
    // This statement succeeds before the next one fails, so the table half exists only inside the
    // transaction and must vanish with it.
    c.execute("CREATE TABLE half (x)");
    c.execute("CREATE TABLE g (x)");  // already exists
  });
  m.registerMigration(QStringLiteral("later"),
                      [](Connection& c) { c.execute("CREATE TABLE l (x)"); });
  EXPECT_THROW(m.migrate(*database), DatabaseError);
  EXPECT_EQ(Migrator::appliedIdentifiers(*database), QStringList{"good"});
  const qint64 tables = database->read([](Connection& c) {
    // Covers both outcomes in one count: half would be left by an incomplete rollback, and l by
    // going on after the failure.
    Statement s = c.prepare("SELECT count(*) AS n FROM sqlite_master WHERE name IN ('half', 'l')");
    s.step();
    return s.integer("n");
  });
  EXPECT_EQ(tables, 0);
}
