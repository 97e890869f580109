#pragma once

#include "platform/log/Log.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace orvixel::test {

// Collects every log line written while it lives; lines still reach stderr. A thread that took
// the sink just before the capture went away may still write through it: the lines go into state
// the sink shares, which lives as long as the sink does.
class LogCapture {
 public:
  LogCapture() {
    previous_ = setLogSink([state = state_](const LogLine& line) {
      std::lock_guard lock(state->mutex);
      state->lines.push_back(line);
    });
  }
  ~LogCapture() { setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
  }
  QStringList messages() const {
    QStringList out;
    for (const auto& line : lines()) out << line.message;
    return out;
  }
  bool contains(const QString& text) const { return messages().join('\n').contains(text); }

 private:
  struct State {
    std::mutex mutex;
    std::vector<LogLine> lines;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  LogSink previous_;
};

}  // namespace orvixel::test
