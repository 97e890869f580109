/*
 * Wraps one use of a compiled SQLite statement: bind arguments, step() through the rows, read the
 * current row by column name. The value getters find the column through Prepared::columnIndex()
 * and check its stored type before reading, so a wrong type throws instead of being converted. The
 * name index, the last lookup position and the last text of each column live in Prepared and carry
 * over from row to row. The destructor passes Prepared on to the release callback.
 */
#include "platform/db/Statement.h"

#include "platform/db/StatementPrepared.h"

#include <sqlite3.h>

#include <algorithm>

namespace orvixel::db {

namespace {

const char* typeName(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "NULL";
  }
}
}  // namespace

// The shift to UTC can change the day: 01:30 on 5 March 2024 at +02:00 becomes "2024-03-04
// 23:30:00.000". Milliseconds are written even when zero, which keeps the width at 23 characters
// for four-digit years.
QString storedDateText(const QDateTime& date) {
  const QDateTime utc = date.toUTC();
  const QDate day = utc.date();
  const QTime time = utc.time();
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", day.year(), day.month(), day.day(),
                           time.hour(), time.minute(), time.second(), time.msec());
}

namespace {

// Fixed positions: "yyyy-MM-dd HH:mm:ss" with an optional ".SSS". Read by hand because the
// generic format parser costs more than the rest of decoding a row.
template <typename Char>
std::optional<QDateTime> parseDateChars(const Char* text, qsizetype length) {
  // 19 characters without the fraction, 23 with it. Checking the length first keeps the fixed
  // positions read below inside the text.
  if (length != 19 && length != 23) return std::nullopt;
  // Reads `digits` decimal digits from `at`, or gives -1 at the first other character: "07" gives
  // 0, then 0 * 10 + 7 = 7.
  auto number = [&](qsizetype at, qsizetype digits) {
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
      const auto c = char16_t(text[i]);
      if (c < u'0' || c > u'9') return -1;
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  auto separator = [&](qsizetype at, char16_t c) { return char16_t(text[at]) == c; };
  if (!separator(4, u'-') || !separator(7, u'-') || !separator(10, u' ') || !separator(13, u':') ||
      !separator(16, u':') || (length == 23 && !separator(19, u'.')))
    return std::nullopt;
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  const int millisecond = length == 23 ? number(20, 3) : 0;
  // Digits alone cannot give a negative number, so one test of the minimum catches a -1 from any
  // field.
  if (std::min({year, month, day, hour, minute, second, millisecond}) < 0) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, millisecond);
  // Well-formed digits can still name no real moment, such as 30 February or 24:00:00.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

}  // namespace

std::optional<QDateTime> parseStoredDate(const QString& text) {
  return parseDateChars(text.utf16(), text.size());
}

Statement::Prepared::~Prepared() {
  sqlite3_finalize(stmt);
}

// Finds a column's number by name, or -1. The names are collected on the first call and reused
// afterwards.
int Statement::Prepared::columnIndex(std::string_view name) {
  if (!columnsIndexed) {
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
      const char* columnName = sqlite3_column_name(stmt, i);
      // The column number is stored beside the name because a skipped null name would make list
      // position and column number differ.
      if (columnName) columns.emplace_back(columnName, i);
    }
    columnsIndexed = true;
  }
  // Rows tend to be read in column order, so the last hit and its successor are tried first: after
  // a hit at 2, positions 2 and 3 come before the full scan. Testing for NULL and then reading the
  // same column hits at once.
  for (std::size_t at : {lastHit, lastHit + 1}) {
    if (at < columns.size() && columns[at].first == name) {
      lastHit = at;
      return columns[at].second;
    }
  }
  for (std::size_t at = 0; at < columns.size(); ++at) {
    if (columns[at].first == name) {
      lastHit = at;
      return columns[at].second;
    }
  }
  return -1;
}

Statement::Statement(std::unique_ptr<Prepared> prepared, void* owner, Release release)
    : prepared_(std::move(prepared)), owner_(owner), release_(release) {}

Statement::Statement(Statement&& other) noexcept
    : prepared_(std::move(other.prepared_)), owner_(other.owner_), release_(other.release_) {}

Statement::~Statement() {
  // A moved-from statement has nothing to give back.
  if (!prepared_) return;
  sqlite3_reset(prepared_->stmt);
  // A reset alone keeps the bound values, which the next user of this compiled statement would
  // inherit.
  sqlite3_clear_bindings(prepared_->stmt);
  if (release_) release_(owner_, std::move(prepared_));
}

void Statement::fail(const QString& what) const {
  throw DatabaseError(what + QStringLiteral(" (in: %1)").arg(QString::fromStdString(sql())));
}

// Call it straight after the bind: SQLite keeps one error per connection, and a later call can
// replace it.
void Statement::check(int rc) const {
  if (rc == SQLITE_OK) return;
  sqlite3* db = sqlite3_db_handle(prepared_->stmt);
  throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
}

Statement& Statement::bind(int index, std::nullptr_t) {
  check(sqlite3_bind_null(prepared_->stmt, index));
  return *this;
}

Statement& Statement::bind(int index, qint64 value) {
  check(sqlite3_bind_int64(prepared_->stmt, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(prepared_->stmt, index, value));
  return *this;
}

Statement& Statement::bind(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, as `utf8` dies with this call.
  // A null QString is bound as empty text, not as NULL.
  check(sqlite3_bind_text(prepared_->stmt, index, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const char* utf8) {
  // The length -1 makes SQLite read up to the terminator; a null pointer binds NULL.
  check(sqlite3_bind_text(prepared_->stmt, index, utf8, -1, SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob) {
  check(sqlite3_bind_blob(prepared_->stmt, index, blob.constData(), int(blob.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const QDateTime& date) {
  // Formatting an invalid date would still produce some text, and the mistake would surface only
  // when the row is read.
  if (!date.isValid()) fail(QStringLiteral("invalid date bound to argument %1").arg(index));
  return bind(index, storedDateText(date));
}

bool Statement::step() {
  const int rc = sqlite3_step(prepared_->stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3* db = sqlite3_db_handle(prepared_->stmt);
  // Code and message are copied before the reset, since another SQLite call may change the
  // connection's error state.
  const int code = sqlite3_extended_errcode(db);
  const QString message = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_reset(prepared_->stmt);
  throw DatabaseError(message, code);
}

void Statement::run() {
  while (step()) {
  }
}

int Statement::column(std::string_view name) const {
  const int index = prepared_->columnIndex(name);
  if (index < 0) fail(QStringLiteral("no column named %1").arg(QLatin1String(name)));
  return index;
}

// Must run before the value is fetched, because SQLite's accessors may convert it and the type is
// undefined after that. Text "42" read through integer() throws here instead of giving 42. Returns
// `column` so the check can sit inside the accessor call.
int Statement::checkedType(int column, int type, std::string_view name) const {
  const int stored = sqlite3_column_type(prepared_->stmt, column);
  if (stored != type) {
    fail(QStringLiteral("column %1 holds %2, expected %3")
             .arg(QLatin1String(name), QLatin1String(typeName(stored)),
                  QLatin1String(typeName(type))));
  }
  return column;
}

bool Statement::hasColumn(std::string_view name) const {
  return prepared_->columnIndex(name) >= 0;
}

bool Statement::isNull(std::string_view name) const {
  return sqlite3_column_type(prepared_->stmt, column(name)) == SQLITE_NULL;
}

qint64 Statement::integer(std::string_view name) const {
  return sqlite3_column_int64(prepared_->stmt, checkedType(column(name), SQLITE_INTEGER, name));
}

std::optional<qint64> Statement::optionalInteger(std::string_view name) const {
  if (isNull(name)) return std::nullopt;
  return integer(name);
}

double Statement::real(std::string_view name) const {
  const int index = column(name);
  // Whole numbers may be stored as integers, so 3 is accepted and read as 3.0. Beyond 2^53 the
  // conversion can round.
  if (sqlite3_column_type(prepared_->stmt, index) == SQLITE_INTEGER)
    return double(sqlite3_column_int64(prepared_->stmt, index));
  return sqlite3_column_double(prepared_->stmt, checkedType(index, SQLITE_FLOAT, name));
}

QString Statement::text(std::string_view name) const {
  const int index = checkedType(column(name), SQLITE_TEXT, name);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(prepared_->stmt, index));
  const std::string_view bytes(data, std::size_t(sqlite3_column_bytes(prepared_->stmt, index)));
  // Keeps the last decoded string of each column, so equal values in successive rows share one
  // QString: "a", "a", "b" is decoded twice.
  auto& cache = prepared_->lastText;
  if (cache.size() <= std::size_t(index)) cache.resize(std::size_t(index) + 1);
  Prepared::LastText& last = cache[std::size_t(index)];
  // `filled` tells an unused slot from a cached empty string, whose bytes would compare equal.
  if (!last.filled || last.bytes != bytes) {
    last.filled = true;
    last.bytes.assign(bytes);
    last.value = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  }
  return last.value;
}

std::optional<QString> Statement::optionalText(std::string_view name) const {
  if (isNull(name)) return std::nullopt;
  return text(name);
}

QByteArray Statement::blob(std::string_view name) const {
  const int index = checkedType(column(name), SQLITE_BLOB, name);
  const auto* data = static_cast<const char*>(sqlite3_column_blob(prepared_->stmt, index));
  // Copies the bytes, because SQLite's pointer lasts only until the next step or reset. A
  // zero-length blob arrives as a null pointer and gives an empty array.
  return QByteArray(data, sqlite3_column_bytes(prepared_->stmt, index));
}

QDateTime Statement::date(std::string_view name) const {
  // Parsed from SQLite's own bytes: a stored date is ASCII, and skipping the QString saves an
  // allocation per row.
  const int index = checkedType(column(name), SQLITE_TEXT, name);
  const auto* data =
      reinterpret_cast<const unsigned char*>(sqlite3_column_text(prepared_->stmt, index));
  const int length = sqlite3_column_bytes(prepared_->stmt, index);
  auto date = parseDateChars(data, length);
  if (!date) {
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), length);
    fail(QStringLiteral("column %1 holds \"%2\", not a date").arg(QLatin1String(name), stored));
  }
  return *date;
}

std::optional<QDateTime> Statement::optionalDate(std::string_view name) const {
  // Only NULL becomes an empty optional; text that is not a date still throws in date().
  if (isNull(name)) return std::nullopt;
  return date(name);
}

// The text keeps its placeholders, so messages from fail() show the parameters and not the bound
// values.
std::string Statement::sql() const {
  const char* text = sqlite3_sql(prepared_->stmt);
  return text ? text : "";
}

sqlite3_stmt* Statement::handle() const {
  return prepared_->stmt;
}

}  // namespace orvixel::db
