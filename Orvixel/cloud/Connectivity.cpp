#include "Orvixel/cloud/Connectivity.h"

#include <QNetworkInformation>
#include <QTimer>

#include <vector>

namespace orvixel {

struct Connectivity::Awaiter {
  Connectivity& self;
  bool await_ready() const { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    std::lock_guard guard(self.lock_);
    if (self.online_) return false;
    self.waiters_.push_back(handle);
    return true;
  }
  void await_resume() const {}
};

Connectivity::Connectivity() {
  // The backend reports on the thread that loaded it; reports hop to this object's thread so a
  // resumed waiter runs on the main loop.
  if (!QNetworkInformation::loadDefaultBackend()) return;
  auto* info = QNetworkInformation::instance();
  if (!info) return;
  const auto report = [this](QNetworkInformation::Reachability reachability) {
    update(reachability != QNetworkInformation::Reachability::Disconnected);
  };
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, &context_, report);
  report(info->reachability());
}

Connectivity& Connectivity::shared() {
  static Connectivity* instance = new Connectivity;  // lives to the end of the process
  return *instance;
}

bool Connectivity::online() const {
  std::lock_guard guard(lock_);
  return online_;
}

std::uint64_t Connectivity::offlineReports() const {
  std::lock_guard guard(lock_);
  return offlineReports_;
}

QCoro::Task<> Connectivity::waitUntilOnline() {
  co_await Awaiter{*this};
}

void Connectivity::update(bool satisfied) {
  std::vector<std::coroutine_handle<>> taken;
  {
    std::lock_guard guard(lock_);
    online_ = satisfied;
    if (!satisfied) ++offlineReports_;
    if (satisfied) taken.assign(waiters_.begin(), waiters_.end()), waiters_.clear();
  }
  for (auto handle : taken) handle.resume();
}

}  // namespace orvixel
