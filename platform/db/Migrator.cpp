/*
 * Brings a database's schema up to date by comparing the registered migrations with the
 * identifiers stored in the database and running the missing ones, one write each. The record is
 * read once, before the loop. Migrations that committed ahead of a failing one stay recorded, so
 * the next call skips them and starts at the one that failed.
 */
#include "platform/db/Migrator.h"

namespace orvixel::db {

namespace {
void createBookkeeping(Database& database) {
  database.write([](Connection& connection) {
    connection.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
  });
}
}  // namespace

void Migrator::registerMigration(const QString& identifier,
                                 std::function<void(Connection&)> apply) {
  // A duplicate must be stopped here: migrate() would find neither copy in `recorded`, run both,
  // and fail on the primary key at the second insert.
  for (const auto& migration : migrations_) {
    if (migration.identifier == identifier)
      throw DatabaseError(QStringLiteral("migration registered twice: ") + identifier);
  }
  migrations_.push_back({identifier, std::move(apply)});
}

QStringList Migrator::appliedIdentifiers(Database& database) {
  createBookkeeping(database);
  return database.read([](Connection& connection) {
    QStringList identifiers;
    Statement statement =
        connection.prepare("SELECT identifier FROM schema_migrations ORDER BY rowid");
    while (statement.step()) identifiers << statement.text("identifier");
    return identifiers;
  });
}

QStringList Migrator::migrate(Database& database) const {
  const QStringList recorded = appliedIdentifiers(database);
  QStringList applied;
  for (const auto& migration : migrations_) {
    if (recorded.contains(migration.identifier)) continue;
    database.write([&](Connection& connection) {
      migration.apply(connection);
      connection.execute("INSERT INTO schema_migrations (identifier) VALUES (?)",
                         migration.identifier);
    });
    applied << migration.identifier;
  }
  return applied;
}

}  // namespace orvixel::db
