#pragma once

// Internal to the access layer: the compiled statement behind a Statement.

#include "platform/db/Statement.h"

#include <string>
#include <utility>
#include <vector>

namespace orvixel::db {

struct Statement::Prepared {
  explicit Prepared(sqlite3_stmt* statement) : stmt(statement) {}
  ~Prepared();
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  // Index of the column with that name in the result, or -1.
  int columnIndex(std::string_view name);

  sqlite3_stmt* stmt;
  bool columnsIndexed = false;
  std::vector<std::pair<std::string, int>> columns;  // a handful: a linear search is fastest
};

}  // namespace orvixel::db
