#pragma once

#include "tests/support/RunTask.h"

namespace orvixel::test {

// The capture tests' name for the shared task runner.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return runTask(std::move(task));
}

inline void await(QCoro::Task<>&& task) {
  runTask(std::move(task));
}

}  // namespace orvixel::test
