#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>

namespace orvixel {

// The bytes of all parts of one multipart transfer as one fraction of the file, never above 1.
// Thread-safe; `onChange` runs outside the lock on the reporting thread.
class ProgressMeter {
 public:
  ProgressMeter(qint64 done, qint64 total, std::function<void(double)> onChange);

  // The part's current request has sent `fraction` of the part's `bytes`.
  void update(qint64 part, double fraction, qint64 bytes);
  // The part's bytes counted as sent: all after a success, 0 after a failed attempt.
  void setInFlight(qint64 part, qint64 bytes);
  void notify();

 private:
  std::mutex lock_;
  std::map<qint64, qint64> inFlight_;
  const qint64 done_;
  const qint64 total_;
  std::function<void(double)> onChange_;
};

}  // namespace orvixel
