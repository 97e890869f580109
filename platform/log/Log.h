#pragma once

#include <QString>

#include <functional>

namespace orvixel {

enum class LogLevel { Debug, Info, Notice, Error, Fault };

// One line of the system log, as a sink sees it.
struct LogLine {
  QString subsystem;
  QString category;
  LogLevel level = LogLevel::Info;
  QString message;
};

using LogSink = std::function<void(const LogLine&)>;

// A logger for one category of one subsystem. Lines go to the journal and to stderr, and to the
// sink a test installed. Safe to use from any thread.
class Logger {
 public:
  Logger(QString subsystem, QString category);

  void debug(const QString& message) const { write(LogLevel::Debug, message); }
  void info(const QString& message) const { write(LogLevel::Info, message); }
  void notice(const QString& message) const { write(LogLevel::Notice, message); }
  void error(const QString& message) const { write(LogLevel::Error, message); }
  void fault(const QString& message) const { write(LogLevel::Fault, message); }
  void write(LogLevel level, const QString& message) const;

  const QString& subsystem() const { return subsystem_; }
  const QString& category() const { return category_; }

 private:
  QString subsystem_;
  QString category_;
};

// Replaces the test sink (an empty function removes it) and returns the previous one.
LogSink setLogSink(LogSink sink);

// While a sink is installed, whether lines still go to the journal and stderr (default: yes).
void setLogEcho(bool echo);

}  // namespace orvixel
