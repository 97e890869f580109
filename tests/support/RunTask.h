#pragma once

#include <QCoroTask>

#include <chrono>

namespace orvixel::test {

// Runs the event loop until the task completes and returns its value. Tests only: the
// application itself never waits on a nested loop.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace orvixel::test
