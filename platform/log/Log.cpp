#include "platform/log/Log.h"

#include <systemd/sd-journal.h>

#include <cstdio>
#include <mutex>

namespace orvixel {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

bool& echoEnabled() {
  static bool echo = true;
  return echo;
}

int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return LOG_DEBUG;
    case LogLevel::Info:
      return LOG_INFO;
    case LogLevel::Notice:
      return LOG_NOTICE;
    case LogLevel::Error:
      return LOG_ERR;
    case LogLevel::Fault:
      return LOG_CRIT;
  }
  return LOG_INFO;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Notice:
      return "notice";
    case LogLevel::Error:
      return "error";
    case LogLevel::Fault:
      return "fault";
  }
  return "info";
}

}  // namespace

Logger::Logger(QString subsystem, QString category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, const QString& message) const {
  LogSink sink;
  bool echo = true;
  {
    std::lock_guard lock(sinkMutex());
    sink = currentSink();
    echo = echoEnabled() || !sink;
  }
  if (sink) sink(LogLine{subsystem_, category_, level, message});
  if (!echo) return;
  const QByteArray text = message.toUtf8();
  const QByteArray sub = subsystem_.toUtf8();
  const QByteArray cat = category_.toUtf8();
  sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", journalPriority(level),
                  "ORVIXEL_SUBSYSTEM=%s", sub.constData(), "ORVIXEL_CATEGORY=%s", cat.constData(),
                  nullptr);
  std::fprintf(stderr, "[%s:%s] %s: %s\n", sub.constData(), cat.constData(), levelName(level),
               text.constData());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  std::swap(currentSink(), sink);
  return sink;
}

void setLogEcho(bool echo) {
  std::lock_guard lock(sinkMutex());
  echoEnabled() = echo;
}

}  // namespace orvixel
