#pragma once

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <mutex>

namespace orvixel {

// The process-wide "online" flag of the network path, fed by Qt's network information backend,
// and a wait for the next time the path is usable. The flag is true until a report says
// otherwise; an unknown reachability counts as online.
class Connectivity {
 public:
  // Made at first use and kept for the run.
  static Connectivity& shared();

  bool online() const;
  // How many "not usable" reports have arrived so far; an attempt that saw this number change
  // while it ran knows the path went down meanwhile.
  std::uint64_t offlineReports() const;

  // Returns at once while online, else at the next usable report. Does not react to
  // cancellation.
  QCoro::Task<> waitUntilOnline();

  // One report of the path: usable or not. Resumes every waiter on a usable report, in the
  // order they began waiting, after the lock is released.
  void update(bool satisfied);

 private:
  Connectivity();
  struct Awaiter;

  mutable std::mutex lock_;
  bool online_ = true;
  std::uint64_t offlineReports_ = 0;
  std::deque<std::coroutine_handle<>> waiters_;
  QObject context_;
};

}  // namespace orvixel
