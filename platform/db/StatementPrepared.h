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
  // Where the last name was found: row decoders read the same columns in the same order for
  // every row, so the next name is almost always this one or the one after it.
  std::size_t lastHit = 0;
  // The text last read from each column, as stored and as decoded. Repeated values (a kind, a
  // state) then share one string instead of one allocation per row.
  struct LastText {
    bool filled = false;
    std::string bytes;
    QString value;
  };
  std::vector<LastText> lastText;
};

}  // namespace orvixel::db
