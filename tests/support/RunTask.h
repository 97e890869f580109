#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace orvixel::test {

// Runs the event loop until the task completes and returns its value or rethrows its exception.
// (A task that throws would otherwise leave QCoro::waitFor's loop running for ever.) Tests only:
// the application itself never waits on a nested loop.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  std::exception_ptr error;
  auto guarded = [](QCoro::Task<T> t, std::exception_ptr* out) -> QCoro::Task<std::optional<T>> {
    try {
      co_return co_await std::move(t);
    } catch (...) {
      *out = std::current_exception();
      co_return std::nullopt;
    }
  };
  std::optional<T> result = QCoro::waitFor(guarded(std::move(task), &error));
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<>&& task) {
  std::exception_ptr error;
  auto guarded = [](QCoro::Task<> t, std::exception_ptr* out) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      *out = std::current_exception();
    }
  };
  QCoro::waitFor(guarded(std::move(task), &error));
  if (error) std::rethrow_exception(error);
}

}  // namespace orvixel::test
