#pragma once

#include <QString>

#include <stdexcept>

namespace orvixel::db {

// A failure of the database: opening, a statement, a constraint, a value of the wrong type.
// `what()` carries the user-facing description (SQLite's message, with the statement's context).
class DatabaseError : public std::runtime_error {
 public:
  // `code` is SQLite's extended result code, or 0 for failures of this layer (type mismatch,
  // missing column, write attempted inside a read).
  explicit DatabaseError(const QString& message, int code = 0)
      : std::runtime_error(message.toStdString()), code_(code) {}

  int code() const { return code_; }
  QString description() const { return QString::fromUtf8(what()); }
  // True for a violated UNIQUE, PRIMARY KEY, FOREIGN KEY, NOT NULL or CHECK constraint.
  bool isConstraintViolation() const { return (code_ & 0xff) == 19; }

 private:
  int code_;
};

}  // namespace orvixel::db
