#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace orvixel::api::test {

// Runs a task to its end on a nested loop (tests only) and returns its value or rethrows its
// exception. The plain wait helper never returns when the task throws, so calls expected to
// fail go through this.
template <class T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> captured(QCoro::Task<T> task) {
  try {
    co_return std::pair<std::optional<T>, std::exception_ptr>{co_await std::move(task), nullptr};
  } catch (...) {
    co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt,
                                                              std::current_exception()};
  }
}

struct CapturedError {
  std::exception_ptr error;
};

inline QCoro::Task<CapturedError> capturedVoid(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
    co_return CapturedError{};
  } catch (...) {
    co_return CapturedError{std::current_exception()};
  }
}

template <class T>
T awaitTask(QCoro::Task<T>&& task) {
  if constexpr (std::is_void_v<T>) {
    if (auto captured = QCoro::waitFor(capturedVoid(std::move(task))); captured.error)
      std::rethrow_exception(captured.error);
  } else {
    auto [value, error] = QCoro::waitFor(captured(std::move(task)));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
}

}  // namespace orvixel::api::test
