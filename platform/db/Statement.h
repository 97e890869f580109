#pragma once

#include "platform/db/DatabaseError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace orvixel::db {

// Dates are stored as UTC text "yyyy-MM-dd HH:mm:ss.SSS" so that text order is time order.
QString storedDateText(const QDateTime& date);
// Parses the stored form (milliseconds optional); nothing when the text is not a stored date.
std::optional<QDateTime> parseStoredDate(const QString& text);

// A prepared statement and, after `step()` returned true, its current row. Owned by RAII: the
// compiled statement goes back to its connection's cache (reset, bindings cleared) when this
// object dies. Valid only inside the read or write that prepared it.
class Statement {
 public:
  // The compiled statement with its column-name index; shared by the cache.
  struct Prepared;

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Arguments are numbered from 1, as in SQLite.
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, qint64 value);
  Statement& bind(int index, int value) { return bind(index, qint64(value)); }
  Statement& bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, const QString& value);
  Statement& bind(int index, const char* utf8);
  Statement& bind(int index, const QByteArray& blob);
  Statement& bind(int index, const QDateTime& date);  // stored form, see storedDateText
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  // Binds the arguments in order to ?1, ?2, ...
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Advances to the next row: true when a row is current, false when the statement is done.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();

  // Columns of the current row, read by name. A missing column, or a stored value that is not of
  // the asked type (NULL included, for the non-optional forms), throws DatabaseError.
  bool hasColumn(std::string_view name) const;
  bool isNull(std::string_view name) const;
  qint64 integer(std::string_view name) const;
  std::optional<qint64> optionalInteger(std::string_view name) const;
  double real(std::string_view name) const;
  QString text(std::string_view name) const;
  std::optional<QString> optionalText(std::string_view name) const;
  QByteArray blob(std::string_view name) const;
  QDateTime date(std::string_view name) const;
  std::optional<QDateTime> optionalDate(std::string_view name) const;

  std::string sql() const;
  sqlite3_stmt* handle() const;

 private:
  friend class Connection;
  using Release = void (*)(void* owner, std::unique_ptr<Prepared>);
  Statement(std::unique_ptr<Prepared> prepared, void* owner, Release release);

  int column(std::string_view name) const;
  int checkedType(int column, int type, std::string_view name) const;
  [[noreturn]] void fail(const QString& what) const;
  void check(int rc) const;

  std::unique_ptr<Prepared> prepared_;
  void* owner_;
  Release release_;
};

}  // namespace orvixel::db
