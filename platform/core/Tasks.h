#pragma once

#include <QCoroTask>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

// A trap of the QCoro version we build on: `co_return x;` where x is a non-const lvalue that is not
// a local variable of the coroutine (a member, `*pointer`, a reference parameter, a cached value)
// MOVES from x, leaving it empty. Return a copy instead: `co_return T(cache_);`.
//
// A trap of the compiler we build with (GCC 12): a lambda written inside a co_await expression has
// its by-value captures destroyed twice once the coroutine suspends there, which frees Qt values
// still in use. Name the lambda first and hand it over moved:
//   auto work = [image] { return encode(image); };
//   QByteArray bytes = co_await runInBackground(std::move(work));
// Captures that are pointers, references or plain numbers are not affected.

namespace orvixel {

// Starts a task that nobody awaits; it runs to its end on its own.
inline void detach(QCoro::Task<> task) {
  Q_UNUSED(task);
}

// Waits through the process-wide timer source without blocking the event loop. Zero or a
// negative length resumes on the next turn of the loop. Main thread.
QCoro::Task<> sleepFor(std::chrono::milliseconds length);
QCoro::Task<> sleepForSeconds(double seconds);

// Cancellation shared between the owner of a task and the task itself: QCoro tasks cannot be
// cancelled from outside, so a task checks its token after each await and stops when it is set.
class CancelToken {
 public:
  void cancel() const { flag_->store(true); }
  bool isCancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

namespace detail {
// Runs `fn` on `thread`'s event loop; runs it at once when the thread has no event loop.
void postToThread(QThread* thread, std::function<void()> fn);
bool onMainThread();
}  // namespace detail

// A continuation that resumes its one awaiter exactly once. The first resume() delivers its value;
// every later resume() is ignored and returns false, so racing completions (a reply and a time-out,
// a callback called twice) cannot resume the awaiter twice. A resume() before the await makes the
// await complete at once. resume() may be called from any thread; the awaiter always continues on
// the thread it awaited on, from that thread's event loop. Copies share one state.
template <typename T = void>
class OneShot {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::mutex mutex;
    std::optional<Stored> value;
    std::coroutine_handle<> waiter;
    QThread* waiterThread = nullptr;
  };

 public:
  template <typename... V>
  bool resume(V&&... value) const {
    std::coroutine_handle<> waiter;
    QThread* thread = nullptr;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->value) return false;
      state_->value.emplace(std::forward<V>(value)...);
      waiter = std::exchange(state_->waiter, {});
      thread = state_->waiterThread;
    }
    if (waiter) detail::postToThread(thread, [waiter] { waiter.resume(); });
    return true;
  }

  bool isResumed() const {
    std::lock_guard lock(state_->mutex);
    return state_->value.has_value();
  }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const {
        std::lock_guard lock(state->mutex);
        return state->value.has_value();
      }
      bool await_suspend(std::coroutine_handle<> handle) {
        std::lock_guard lock(state->mutex);
        if (state->value) return false;
        state->waiter = handle;
        state->waiterThread = QThread::currentThread();
        return true;
      }
      T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
      }
    };
    return Awaiter{state_};
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// `co_await toMainThread();` continues the coroutine on the main (GUI) thread; on the main thread
// it continues at once without a detour through the event loop.
inline auto toMainThread() {
  struct Awaiter {
    bool await_ready() const { return detail::onMainThread(); }
    void await_suspend(std::coroutine_handle<> handle) const {
      detail::postToThread(nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const {}
  };
  return Awaiter{};
}

// How urgent background work is; each has its own pool so low-priority work (text recognition for
// the search index, warm-ups) never delays work the user waits for.
enum class Priority { Background, Utility, UserInitiated };

QThreadPool& threadPool(Priority priority);

// Starts `fn` on the pool of `priority` for a caller that blocks on the result (code that is
// itself background work); waiting on the future runs `fn` in the waiting thread when no pool
// thread has taken it yet.
template <typename F>
auto startInBackground(F fn, Priority priority = Priority::UserInitiated) {
  return QtConcurrent::run(&threadPool(priority), std::move(fn));
}

// Runs `fn` on a pool thread and resumes the awaiter, on its own thread, with the result. An
// exception thrown by `fn` is rethrown to the awaiter unchanged.
template <typename F>
auto runInBackground(F fn, Priority priority = Priority::UserInitiated)
    -> QCoro::Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  using Outcome = std::variant<Value, std::exception_ptr>;
  OneShot<Outcome> done;
  auto work = std::make_shared<F>(std::move(fn));
  threadPool(priority).start([work, done] {
    try {
      if constexpr (std::is_void_v<R>) {
        (*work)();
        done.resume(Outcome(std::in_place_index<0>));
      } else {
        done.resume(Outcome(std::in_place_index<0>, (*work)()));
      }
    } catch (...) {
      done.resume(Outcome(std::in_place_index<1>, std::current_exception()));
    }
  });
  Outcome outcome = co_await done;
  if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
  if constexpr (!std::is_void_v<R>) co_return std::move(std::get<0>(outcome));
}

}  // namespace orvixel
