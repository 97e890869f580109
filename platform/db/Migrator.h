#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace orvixel::db {

// Schema migrations, applied in the order they were registered. Each identifier is applied at
// most once per database: the applied ones are recorded in the table `schema_migrations`
// (identifier, in the order applied). A migration and its record commit together, so a failed
// migration leaves neither. Recorded identifiers that are not registered are left alone.
class Migrator {
 public:
  static constexpr const char* kTable = "schema_migrations";

  void registerMigration(const QString& identifier, std::function<void(Connection&)> apply);
  // Applies every registered migration the database has not recorded; returns their
  // identifiers in the order applied. Throws the failing migration's DatabaseError.
  QStringList migrate(Database& database) const;
  // The identifiers recorded in the database, in the order they were applied.
  static QStringList appliedIdentifiers(Database& database);

 private:
  struct Migration {
    QString identifier;
    std::function<void(Connection&)> apply;
  };
  std::vector<Migration> migrations_;
};

}  // namespace orvixel::db
