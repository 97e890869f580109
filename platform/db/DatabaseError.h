#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace orvixel::db {

// A failure of the database: opening, a statement, a constraint, a value of the wrong type.
// The description is SQLite's message, with the statement's context where it helps.
class DatabaseError : public Error {
 public:
  // `code` is SQLite's extended result code, or 0 for failures of this layer (type mismatch,
  // missing column, write attempted inside a read).
  explicit DatabaseError(const QString& message, int code = 0) : Error(message), code_(code) {}

  int code() const { return code_; }
  // True for a violated UNIQUE, PRIMARY KEY, FOREIGN KEY, NOT NULL or CHECK constraint.
  bool isConstraintViolation() const { return (code_ & 0xff) == 19; }

 private:
  int code_;
};

}  // namespace orvixel::db
