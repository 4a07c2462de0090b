/*
 * Runs posted jobs in order on one thread, taking each from the queue under mutex_ but calling it
 * unlocked, so that Post never waits for a running job.
 */
#include "bridge/blocking_worker.h"

namespace lumora::bridge {

BlockingWorker::BlockingWorker() : thread_([this] { Loop(); }) {}

BlockingWorker::~BlockingWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BlockingWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void BlockingWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Testing the queue rather than stopping_ means jobs still queued at shutdown run before the
      // thread ends and the destructor's join returns.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace lumora::bridge
