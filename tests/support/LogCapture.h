#pragma once

#include "platform/log/Log.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace orvixel::test {

// Collects every log line written while it lives; lines still reach stderr.
class LogCapture {
 public:
  LogCapture() {
    previous_ = setLogSink([this](const LogLine& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  QStringList messages() const {
    QStringList out;
    for (const auto& line : lines()) out << line.message;
    return out;
  }
  bool contains(const QString& text) const { return messages().join('\n').contains(text); }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  LogSink previous_;
};

}  // namespace orvixel::test
