#pragma once

#include "platform/core/Tasks.h"

#include <functional>
#include <memory>

namespace orvixel {

// Background work that reads state its owner keeps: each job runs on the pool of its priority
// (through runInBackground), and the owner waits for all of them before that state goes. A job
// counts from the moment it is queued, so one that has not started yet is waited for too; it
// stops counting once its work is over, thrown or not (a thrown exception is dropped).
class BackgroundJobs {
 public:
  BackgroundJobs();
  // Waits for every job queued so far.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Queues `work`; returns at once.
  void run(std::function<void()> work, Priority priority);
  // Blocks until no job is queued or running.
  void waitForAll();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvixel
