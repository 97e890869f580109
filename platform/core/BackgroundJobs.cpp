/*
 * Counts jobs from queueing to the end of their work, so that an owner can block until the count
 * is zero. Each job shares State, which keeps the mutex alive while the last job unlocks it, even
 * if the owner has already gone.
 */
#include "platform/core/BackgroundJobs.h"

#include <condition_variable>
#include <mutex>

namespace orvixel {

struct BackgroundJobs::State {
  std::mutex mutex;
  std::condition_variable idle;
  int pending = 0;
};

BackgroundJobs::BackgroundJobs() : state_(std::make_shared<State>()) {}

BackgroundJobs::~BackgroundJobs() {
  waitForAll();
}

void BackgroundJobs::waitForAll() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->pending == 0; });
}

void BackgroundJobs::run(std::function<void()> work, Priority priority) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->pending;
  }
  auto held = [state = state_, work = std::move(work)] {
    struct Release {
      State& state;
      ~Release() {
        std::lock_guard lock(state.mutex);
        if (--state.pending == 0) state.idle.notify_all();
      }
    } release{*state};
    work();
  };
  // `job` is a parameter because the coroutine's frame keeps parameters, whereas captures would
  // die with this temporary lambda.
  [](decltype(held) job, Priority priority) -> QCoro::Task<> {
    co_await runInBackground(std::move(job), priority);
  }(std::move(held), priority);
}

}  // namespace orvixel
