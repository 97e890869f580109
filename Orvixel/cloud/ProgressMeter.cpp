/*
 * Keeps the latest byte count of each part and reports their sum as a fraction; a new count
 * replaces the old one, so a retried part isn't counted twice.
 */
#include "Orvixel/cloud/ProgressMeter.h"

#include <algorithm>

namespace orvixel {

// Raising the total to at least 1 keeps notify() from dividing by zero.
ProgressMeter::ProgressMeter(qint64 done, qint64 total, std::function<void(double)> onChange)
    : done_(done), total_(std::max<qint64>(total, 1)), onChange_(std::move(onChange)) {}

void ProgressMeter::update(qint64 part, double fraction, qint64 bytes) {
  setInFlight(part, qint64(fraction * double(bytes)));
}

void ProgressMeter::setInFlight(qint64 part, qint64 bytes) {
  {
    std::lock_guard guard(lock_);
    inFlight_[part] = bytes;
  }
  notify();
}

void ProgressMeter::notify() {
  qint64 sum = done_;
  {
    std::lock_guard guard(lock_);
    for (const auto& [part, bytes] : inFlight_) sum += bytes;
  }
  if (onChange_) onChange_(std::min(1.0, double(sum) / double(total_)));
}

}  // namespace orvixel
