#pragma once

#include "tests/support/RunTask.h"

namespace orvixel::api::test {

// The API tests' name for the shared task runner, which rethrows a failed task's exception.
template <class T>
T awaitTask(QCoro::Task<T>&& task) {
  if constexpr (std::is_void_v<T>) {
    orvixel::test::runTask(std::move(task));
  } else {
    return orvixel::test::runTask(std::move(task));
  }
}

}  // namespace orvixel::api::test
